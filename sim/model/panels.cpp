// The simulator's own tables of the controllers and panels it knows, written from their
// datasheet-level facts (never from the driver's tables: a test compares the two).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "epdsim/panel.h"

namespace epdsim {

namespace {

constexpr uint64_t kSecond = 1'000'000'000;

// RAM sizes in bytes of 8 sources x rows; the SSD1675A's 160 x 296 is the likely one.
constexpr std::array<ControllerInfo, 6> kControllers = {{
    {Controller::ssd1680, "SSD1680", "SSD1680", 22, 296, 296, 153, false},
    {Controller::ssd1681, "SSD1681", "SSD1680", 25, 200, 200, 153, false},
    {Controller::ssd1683, "SSD1683", "SSD1680", 50, 300, 300, 227, false},
    {Controller::ssd1675a, "SSD1675A", "SSD1675", 20, 296, 296, 70, false},
    {Controller::ssd1675b, "SSD1675B", "SSD1675", 20, 296, 296, 100, false},
    {Controller::uc8151d, "UC8151D", "UC8151", 20, 296, 296, 0, true},
}};

// The maker's times of the 2.13" SSD1680 glass at 25 degC; the 1.54" glass is assumed to take
// as long (no figures found). The 2.9" glass takes up to 4.1 s (partial 0.75 s), the 4.2" one
// 1.2 s (partial 0.4 s), as one driver declares; their fast waveform is assumed to take the
// 2.13" glass's time. The tri-colour glasses take about 15 s.
constexpr uint64_t kFull = 3 * kSecond, kFast = 3 * kSecond / 2, kPartial = 420'000'000;
constexpr uint64_t kFull290 = 4'100'000'000, kPartial290 = 750'000'000;
constexpr uint64_t kFull420 = 1'200'000'000, kPartial420 = 400'000'000;
constexpr uint64_t kTriColour = 15 * kSecond;

const std::vector<PanelInfo> kPanels = {
    {"213-ssd1680", Controller::ssd1680, 122, 250, false, true, kFull, kFast, kPartial},
    {"213-ssd1680-hostlut", Controller::ssd1680, 122, 250, false, false, 0, 0, 0},
    {"213-ssd1675a", Controller::ssd1675a, 122, 250, false, false, 0, 0, 0},
    {"213-ssd1675b", Controller::ssd1675b, 122, 250, false, false, 0, 0, 0},
    {"213-ssd1680-bwr", Controller::ssd1680, 122, 250, true, true, kTriColour, 0, 0},
    {"213-uc8151d", Controller::uc8151d, 104, 212, true, true, kTriColour, 0, 0},
    {"290-ssd1680", Controller::ssd1680, 128, 296, false, true, kFull290, kFast, kPartial290},
    {"154-ssd1681", Controller::ssd1681, 200, 200, false, true, kFull, kFast, kPartial},
    {"420-ssd1683", Controller::ssd1683, 400, 300, false, true, kFull420, kFast, kPartial420},
};

}  // namespace

const std::vector<PanelInfo> &panel_infos() { return kPanels; }

const PanelInfo *find_panel(std::string_view id) {
  for (const PanelInfo &p : kPanels)
    if (id == p.id) return &p;
  return nullptr;
}

const PanelInfo &default_panel() { return kPanels.front(); }

const ControllerInfo &controller_info(Controller c) { return kControllers[static_cast<size_t>(c)]; }

std::string panel_ids() {
  std::string out;
  for (const PanelInfo &p : kPanels) {
    if (!out.empty()) out += ", ";
    out += p.id;
  }
  return out;
}

}  // namespace epdsim
