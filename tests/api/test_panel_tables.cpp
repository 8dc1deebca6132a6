// The driver's panel tables and the simulator's own, written apart from the same facts, agree on
// everything both describe. A difference is a fault in one of them, except where listed below
// with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "epd213/panel.h"
#include "epd213/panels.h"
#include "epdsim/panel.h"
#include "protocol.h"

namespace {

using epd213::Refresh;
namespace proto = epd213::detail;

std::string_view family_name(proto::Family f) {
  switch (f) {
    case proto::Family::gen2: return "SSD1680";
    case proto::Family::ssd1675: return "SSD1675";
    case proto::Family::uc8151: return "UC8151";
  }
  return "?";
}

TEST(PanelTables, BothSidesKnowTheSamePanelIds) {
  std::set<std::string> driver, sim;
  for (const epd213::PanelInfo &p : epd213::panels()) driver.insert(p.id);
  for (const epdsim::PanelInfo &p : epdsim::panel_infos()) sim.insert(p.id);
  for (const std::string &id : driver) EXPECT_TRUE(sim.count(id)) << id << ": unknown to the sim";
  for (const std::string &id : sim) EXPECT_TRUE(driver.count(id)) << id << ": unknown to driver";
  EXPECT_STREQ(epdsim::default_panel().id, proto::default_panel().info->id) << "default panel";
  EXPECT_TRUE(proto::default_panel().info->is_default);
}

TEST(PanelTables, EachPanelsFactsAgree) {
  for (const epd213::PanelInfo &info : epd213::panels()) {
    const epdsim::PanelInfo *sim = epdsim::find_panel(info.id);
    if (sim == nullptr) continue;  // named by the test above
    const proto::PanelDescriptor *d = proto::descriptor_of(info);
    ASSERT_NE(d, nullptr) << info.id;
    const epdsim::ControllerInfo &chip = epdsim::controller_info(sim->controller);
    const std::string id = info.id;
    auto field = [&](const char *name) { return id + ": " + name; };

    // The glass.
    EXPECT_EQ(info.shape.sources(), sim->sources) << field("sources");
    EXPECT_EQ(info.shape.rows(), sim->gates) << field("gates (glass rows)");
    EXPECT_EQ(d->gates, sim->gates) << field("gate setting");
    EXPECT_EQ(info.shape.width, std::max(sim->sources, sim->gates)) << field("landscape width");
    EXPECT_EQ(info.shape.height, std::min(sim->sources, sim->gates)) << field("landscape height");
    // Which way the landscape view lies: gates across where there are more of them. On the
    // square glass both take sources across (its portrait view, sources x gates).
    EXPECT_EQ(info.shape.x_along_gates, sim->gates > sim->sources) << field("landscape axes");

    // The controller.
    EXPECT_STREQ(d->chip, chip.name) << field("controller");
    EXPECT_STREQ(info.controller, chip.name) << field("controller (public)");
    EXPECT_EQ(family_name(d->controller->family), chip.family) << field("command set");
    EXPECT_EQ(d->controller->busy_level == 0, chip.busy_low) << field("busy polarity");
    EXPECT_LE(d->gates, chip.max_gates) << field("gates within the controller's");
    if (d->controller->ram_windows) {
      EXPECT_EQ(d->ram_sources, chip.ram_x_bytes * 8) << field("RAM sources");
      EXPECT_EQ(d->ram_gates, chip.ram_rows) << field("RAM rows");
    } else {
      // The UC8151 has no RAM window: the driver's "RAM" is the frame 0x61 sets, the glass's
      // size, while the model keeps the controller's largest.
      EXPECT_EQ(d->ram_sources, sim->sources) << field("frame sources");
      EXPECT_EQ(d->ram_gates, sim->gates) << field("frame rows");
      EXPECT_LE(d->ram_sources, chip.ram_x_bytes * 8) << field("frame within the controller's");
      EXPECT_LE(d->ram_gates, chip.ram_rows) << field("frame within the controller's");
    }

    // Colours.
    EXPECT_EQ(info.colors == epd213::Colors::black_white_red, sim->red) << field("colours");
    EXPECT_EQ(info.shape.planes, sim->red ? 2 : 1) << field("frame planes");
    EXPECT_EQ(d->previous_plane, !sim->red) << field("second plane: previous frame or red");

    // The waveform.
    EXPECT_EQ(info.needs_waveform(), !sim->otp) << field("waveform source");
    if (info.needs_waveform()) {
      EXPECT_EQ(info.waveform_bytes, chip.waveform_bytes) << field("host waveform length");
    }

    // Refresh kinds and times. The model times a host-waveform refresh from the waveform itself.
    if (sim->otp) {
      EXPECT_EQ(info.refreshes(Refresh::full), sim->full_ns != 0) << field("full refresh");
      EXPECT_EQ(info.refreshes(Refresh::partial), sim->partial_ns != 0) << field("partial");
      EXPECT_EQ(uint64_t{d->full_ms} * 1'000'000, sim->full_ns) << field("full refresh time");
      EXPECT_EQ(uint64_t{d->partial_ms} * 1'000'000, sim->partial_ns) << field("partial time");
      // Every gen 2 OTP holds a fast waveform (a high temperature written to 0x1A loads it),
      // so the model times one on each; the driver offers fast only where panels.md names it
      // for the glass.
      if (info.refreshes(Refresh::fast)) {
        EXPECT_EQ(uint64_t{d->fast_ms} * 1'000'000, sim->fast_ns) << field("fast refresh time");
      } else if (sim->fast_ns != 0) {
        EXPECT_EQ(d->controller->family, proto::Family::gen2) << field("fast refresh");
        EXPECT_FALSE(sim->red) << field("fast refresh on a tri-colour glass");
      }
    } else {
      EXPECT_EQ(info.refresh_kinds, 1u << static_cast<unsigned>(Refresh::full))
          << field("refresh kinds of a host-waveform panel: full only");
    }
    EXPECT_EQ(info.refreshes(Refresh::full), true) << field("full refresh");
    EXPECT_EQ(info.refreshes(Refresh::partial) && sim->red, false) << field("partial on red");
  }
}

}  // namespace
