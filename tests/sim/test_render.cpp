// The glass in the landscape view: where RAM bits show, and golden pictures of it.
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "2inch13_epd.h"
#include "bits.h"
#include "epdsim/render.h"
#include "golden.h"
#include "link_fixture.h"

namespace fs = std::filesystem;
using simtest::Addressing;

namespace {

golden::Picture picture_of(const epdsim::View &view) {
  return {view.width, view.height, view.white};
}

class Render : public simtest::Link {};

// A full 4000-byte frame of white with one byte changed lands one black pixel where the
// landscape view says: gate g is column g, source s is row 121 - s; sources 122-127 are hidden.
TEST_F(Render, OneMarkedPixelLandsWhereTheLandscapeViewSays) {
  const Addressing x_down{0x02, 0x0F, 0x00, 0, 249, 0x0F, 0};
  const Addressing x_up{0x03, 0x00, 0x0F, 0, 249, 0x00, 0};
  const struct {
    const char *label;
    Addressing addressing;
    int row, byte;  // in the frame as sent: 16 bytes a row
    uint8_t value;
    int column, view_row;  // the black pixel; -1: none shown
  } cases[] = {
      {"X down: 7th bit of a row is source 121, top left", x_down, 0, 0, 0xFD, 0, 0},
      {"X down: last bit of the last row is source 0, bottom right", x_down, 249, 15, 0xFE, 249,
       121},
      {"X down: 6th bit of a row is source 122, hidden", x_down, 100, 0, 0xFB, -1, -1},
      {"X up: bit 6 of byte 15 is source 121, top left", x_up, 0, 15, 0xBF, 0, 0},
      {"X up: bit 7 of byte 0 is source 0, bottom", x_up, 120, 0, 0x7F, 120, 121},
      {"X up: bit 0 of byte 15 is source 127, hidden", x_up, 5, 15, 0xFE, -1, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    open();
    address(c.addressing);
    std::vector<uint8_t> frame(4000, 0xFF);
    frame[static_cast<size_t>(c.row) * 16 + c.byte] = c.value;
    command(0x24, frame);
    full_refresh();
    const epdsim::View view = epdsim::glass();
    int black = 0;
    for (int y = 0; y < view.height; ++y)
      for (int x = 0; x < view.width; ++x)
        if (!view.is_white(x, y)) {
          ++black;
          EXPECT_EQ(x, c.column);
          EXPECT_EQ(y, c.view_row);
        }
    EXPECT_EQ(black, c.column < 0 ? 0 : 1);
  }
}

TEST_F(Render, RamNeverWrittenShowsAsNoise) {
  full_refresh();
  const epdsim::View view = epdsim::glass();
  size_t black = 0;
  for (uint8_t w : view.white) black += w == 0;
  EXPECT_GT(black, view.white.size() / 4);
  EXPECT_LT(black, view.white.size() * 3 / 4);
}

// An asymmetric landscape picture: a border, a block at the top left, a diagonal falling to
// the right, a small block near the bottom right.
bool pattern_black(int column, int row) {
  return column == 0 || column == 249 || row == 0 || row == 121 || (column < 20 && row < 10) ||
         (column < 244 && row == column / 2) || (column >= 230 && column < 240 && row >= 110);
}

// The same picture through both of the driver's addressings gives the same glass.
TEST_F(Render, FullFramePictureAndDrawingBufferMatchTheGolden) {
  const struct {
    const char *label;
    std::function<void()> show;
  } cases[] = {
      {"stored picture, X counting down, column shift",
       [] {
         // Stored row r is column r; pixel p of it is view row p.
         std::vector<uint8_t> picture(4000, 0xFF);
         for (int c = 0; c < 250; ++c)
           for (int r = 0; r < 122; ++r)
             if (pattern_black(c, r)) set_bit(picture.data(), 16, size_t(c), size_t(r), false);
         EPD_HW_Init();
         EPD_WhiteScreen_ALL(picture.data());
       }},
      {"drawing buffer, X counting up",
       [] {
         // Buffer row y, pixel 121 - x holds view column y, row x.
         std::vector<uint8_t> buffer(4000, 0xFF);
         for (int c = 0; c < 250; ++c)
           for (int r = 0; r < 122; ++r)
             if (pattern_black(c, r)) set_bit(buffer.data(), 16, size_t(c), size_t(121 - r), false);
         EPD_HW_Init_GUI();
         EPD_Display(buffer.data());
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    epdsim::reset();
    EPD_GPIO_Init();
    c.show();
    ASSERT_EQ(epdsim::refreshes().size(), 1u);
    EXPECT_EQ(errors(), 0u);
    EXPECT_TRUE(golden::matches(picture_of(epdsim::glass()),
                                golden::source_path("tests/sim/golden/landscape-pattern.png")));
  }
}

// The golden helper itself: it must fail where a careless one would pass.
class GoldenHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(EPD213_TEST_OUT) / "golden-helper" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    picture_ = {5, 3, {1, 0, 1, 1, 1, /**/ 1, 1, 1, 1, 0, /**/ 0, 1, 1, 1, 1}};
  }
  void TearDown() override { unsetenv("EPD213_UPDATE_GOLDEN"); }
  std::string reference() const { return (dir_ / "ref.png").string(); }
  bool actual_written() const { return fs::exists(dir_ / "ref.actual.png"); }

  fs::path dir_;
  golden::Picture picture_;
};

TEST_F(GoldenHelper, MissingReferenceFailsAndWritesTheActualPicture) {
  const auto result = golden::matches(picture_, reference());
  EXPECT_FALSE(result);
  EXPECT_TRUE(actual_written());
  EXPECT_FALSE(fs::exists(reference())) << "a missing reference is not created";
}

TEST_F(GoldenHelper, ComparesEveryPixelAndTheSize) {
  ASSERT_TRUE(golden::write_png(reference(), picture_));
  EXPECT_TRUE(golden::matches(picture_, reference()));
  EXPECT_FALSE(actual_written());

  golden::Picture one_off = picture_;
  one_off.white[14] = 0;  // the last pixel
  const auto result = golden::matches(one_off, reference());
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("1 pixels differ"), std::string::npos)
      << result.message();
  EXPECT_NE(std::string(result.message()).find("(4, 2)"), std::string::npos) << result.message();
  EXPECT_TRUE(actual_written());

  golden::Picture narrower{4, 3, std::vector<uint8_t>(12, 1)};
  EXPECT_FALSE(golden::matches(narrower, reference()));
}

TEST_F(GoldenHelper, RegeneratesOnlyWhenAsked) {
  setenv("EPD213_UPDATE_GOLDEN", "1", 1);
  EXPECT_TRUE(golden::matches(picture_, reference()));
  unsetenv("EPD213_UPDATE_GOLDEN");
  EXPECT_TRUE(golden::matches(picture_, reference())) << "the written reference holds the picture";
  golden::Picture changed = picture_;
  changed.white[0] = 0;
  EXPECT_FALSE(golden::matches(changed, reference()))
      << "without the variable nothing is rewritten";
}

}  // namespace

// The one PNG writer: the formats it takes, each read back sample for sample, and the ones it
// refuses without leaving a file.
TEST(PngWriter, WritesEveryDepthItTakesAndRefusesTheRest) {
  const std::string path = std::string(EPD213_TEST_OUT) + "/png_writer.png";
  std::filesystem::create_directories(EPD213_TEST_OUT);
  struct Case {
    int width, depth, channels;
    bool palette, written;
  };
  const Case cases[] = {
      {3, 1, 1, false, true},  {3, 2, 1, false, true},   {3, 4, 1, false, true},
      {3, 8, 1, false, true},  {3, 8, 3, false, true},   {3, 2, 1, true, true},
      {3, 3, 1, false, false}, {3, 16, 1, false, false}, {3, 4, 3, false, false},
      {3, 8, 3, true, false},  {3, 8, 2, false, false},  {0, 8, 1, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.depth << " bits x " << c.channels
                                    << (c.palette ? " palette" : ""));
    std::filesystem::remove(path);
    const int top = (1 << c.depth) - 1;
    const std::vector<epdsim::PngColour> palette = {{0, 0, 0}, {10, 20, 30}, {255, 255, 255}};
    // Row y: pixel x has the value (x + y) % 2 * top (or palette index), first pixel high.
    const auto value = [&](int x, int y) { return (x + y) % 2 == 0 ? 0 : c.palette ? 1 : top; };
    const epdsim::Error e = epdsim::write_png(
        path, c.width, 2, c.depth, c.channels,
        c.palette ? palette : std::vector<epdsim::PngColour>{}, [&](int y, uint8_t *out) {
          for (int x = 0; x < c.width; ++x)
            for (int k = 0; k < c.channels; ++k) {
              const int bit = (x * c.channels + k) * c.depth;
              out[bit / 8] =
                  static_cast<uint8_t>(out[bit / 8] | value(x, y) << (8 - c.depth - bit % 8));
            }
        });
    EXPECT_EQ(e.ok(), c.written) << e.message();
    EXPECT_EQ(std::filesystem::exists(path), c.written);
    if (!c.written) continue;
    int width = 0, height = 0;
    std::vector<uint8_t> samples;
    ASSERT_TRUE(golden::read_png(path, width, height, samples, golden::Samples::rgb));
    ASSERT_EQ(width, c.width);
    ASSERT_EQ(height, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < c.width; ++x) {
        const int v = value(x, y);
        const int want = c.palette ? palette[static_cast<size_t>(v)].g : v * 255 / top;
        EXPECT_EQ(samples[static_cast<size_t>(y * c.width + x) * 3 + 1], want) << x << "," << y;
      }
  }
}
