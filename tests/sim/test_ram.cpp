// RAM addressing: where each data byte lands and where the counters stand afterwards.
#include <utility>

#include "link_fixture.h"

using epdsim::Plane;
using epdsim::ram_byte;
using epdsim::registers;
using simtest::Addressing;

namespace {

// Bytes that read the same in both bit orders, so a path test does not depend on bit order.
constexpr uint8_t kMarks[] = {0x18, 0x24, 0x3C, 0x42, 0x5A, 0x66, 0x7E, 0x81, 0x99};

struct PathCase {
  const char *label;
  Addressing addressing;
  std::vector<std::pair<int, int>> path;  // (X byte, row) of each byte written, in order
  std::pair<int, int> counters_after;
};

class RamPath : public simtest::Link {};

TEST_F(RamPath, EachDataEntryModeWalksItsWindowAndWraps) {
  const PathCase cases[] = {
      {"0x03: X up first, Y up",
       {0x03, 2, 4, 10, 11, 2, 10},
       {{2, 10}, {3, 10}, {4, 10}, {2, 11}, {3, 11}, {4, 11}},
       {2, 10}},
      {"0x03 from inside the window",
       {0x03, 2, 4, 10, 11, 3, 10},
       {{3, 10}, {4, 10}, {2, 11}, {3, 11}, {4, 11}, {2, 10}},
       {3, 10}},
      {"0x02: X down first (start above end), Y up",
       {0x02, 4, 2, 10, 11, 4, 10},
       {{4, 10}, {3, 10}, {2, 10}, {4, 11}, {3, 11}, {2, 11}},
       {4, 10}},
      {"0x01: X up first, Y down (start above end)",
       {0x01, 2, 3, 11, 10, 2, 11},
       {{2, 11}, {3, 11}, {2, 10}, {3, 10}},
       {2, 11}},
      {"0x00: both down",
       {0x00, 3, 2, 11, 10, 3, 11},
       {{3, 11}, {2, 11}, {3, 10}, {2, 10}},
       {3, 11}},
      {"0x07: Y up first, X up",
       {0x07, 2, 3, 10, 12, 2, 10},
       {{2, 10}, {2, 11}, {2, 12}, {3, 10}, {3, 11}, {3, 12}},
       {2, 10}},
      {"0x04: Y down first, X down",
       {0x04, 3, 2, 12, 10, 3, 12},
       {{3, 12}, {3, 11}, {3, 10}, {2, 12}, {2, 11}, {2, 10}},
       {3, 12}},
      {"9-bit Y: rows 255 to 257",
       {0x07, 0, 0, 255, 257, 0, 255},
       {{0, 255}, {0, 256}, {0, 257}},
       {0, 255}},
  };
  for (const PathCase &c : cases) {
    SCOPED_TRACE(c.label);
    open();
    fill_ram(0x00);
    address(c.addressing);
    std::vector<uint8_t> bytes(kMarks, kMarks + c.path.size());
    command(0x24, bytes);

    for (size_t i = 0; i < c.path.size(); ++i)
      EXPECT_EQ(ram_byte(Plane::black_white, c.path[i].first, c.path[i].second), kMarks[i])
          << "byte " << i << " at X " << c.path[i].first << ", row " << c.path[i].second;
    size_t touched = 0;
    for (int y = 0; y < epdsim::kRamRows; ++y)
      for (int x = 0; x < epdsim::kRamXBytes; ++x)
        touched += ram_byte(Plane::black_white, x, y) != 0;
    EXPECT_EQ(touched, c.path.size()) << "bytes landed outside the path";
    EXPECT_EQ(registers().x_counter, c.counters_after.first);
    EXPECT_EQ(registers().y_counter, c.counters_after.second);
    EXPECT_EQ(errors(), 0u);
  }
}

// A whole frame fills the window once and leaves the counters where they started, so a
// second plane written straight after starts at the same place.
TEST_F(RamPath, WholeFrameReturnsCountersToTheStart) {
  const struct {
    const char *label;
    Addressing addressing;
  } cases[] = {
      {"X down from byte 15 (full-frame pictures)", {0x02, 0x0F, 0x00, 0, 249, 0x0F, 0}},
      {"X up from byte 0 (drawing mode)", {0x03, 0x00, 0x0F, 0, 249, 0x00, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    open();
    address(c.addressing);
    std::vector<uint8_t> frame(4000);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 16);
    command(0x24, frame);
    EXPECT_EQ(registers().x_counter, c.addressing.x_counter);
    EXPECT_EQ(registers().y_counter, c.addressing.y_counter);
    command(0x26, frame);
    for (int y = 0; y < 250; ++y)
      for (int x = 0; x < 16; ++x)
        ASSERT_EQ(ram_byte(Plane::old, x, y), ram_byte(Plane::black_white, x, y))
            << "X " << x << ", row " << y;
  }
}

// Assumed pixel order: counting X down, the first bit sent lands on the highest source.
TEST_F(RamPath, BitOrderFollowsTheXDirection) {
  const struct {
    const char *label;
    uint8_t entry;
    uint8_t x;
    uint8_t sent;
    uint8_t stored;  // bit 7 = source 8 * X
  } cases[] = {
      {"X up: stored as sent", 0x03, 3, 0x7F, 0x7F},
      {"X down: first bit on the highest source", 0x02, 15, 0x7F, 0xFE},
      {"X down: last bit on the lowest source", 0x02, 15, 0xFE, 0x7F},
      {"X down, Y first: still reversed", 0x06, 4, 0x0F, 0xF0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    open();
    address({c.entry, c.x, c.x, 0, 0, c.x, 0});
    command(0x24, {c.sent});
    EXPECT_EQ(ram_byte(Plane::black_white, c.x, 0), c.stored);
  }
}

// The counters run on through their 6-bit and 9-bit registers; cells beyond the RAM are
// dropped and reported.
TEST_F(RamPath, WritesOutsideTheRamAreDroppedAndReported) {
  struct Kept {
    size_t index;  // position in the bytes sent
    int x, y;
  };
  const struct {
    const char *label;
    Addressing addressing;
    size_t bytes;
    size_t dropped;
    std::vector<Kept> kept;
  } cases[] = {
      {"X window 20..1 counting up wraps through bytes 22-63",
       {0x03, 20, 1, 5, 5, 20, 5},
       46,
       42,
       {{0, 20, 5}, {1, 21, 5}, {44, 0, 5}, {45, 1, 5}}},
      {"Y window 294..1 counting up wraps through rows 296-511",
       {0x07, 0, 0, 294, 1, 0, 294},
       220,
       216,
       {{0, 0, 294}, {1, 0, 295}, {218, 0, 0}, {219, 0, 1}}},
      {"counter set beyond the RAM", {0x03, 0x20, 0x21, 0, 0, 0x20, 0}, 2, 2, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    open();
    fill_ram(0x00);
    address(c.addressing);
    std::vector<uint8_t> bytes(c.bytes, 0x00);
    for (size_t k = 0; k < c.kept.size(); ++k) bytes[c.kept[k].index] = kMarks[k];
    command(0x24, bytes);
    for (size_t k = 0; k < c.kept.size(); ++k)
      EXPECT_EQ(ram_byte(Plane::black_white, c.kept[k].x, c.kept[k].y), kMarks[k])
          << "X " << c.kept[k].x << ", row " << c.kept[k].y;
    EXPECT_EQ(errors(), c.dropped);
    EXPECT_EQ(registers().x_counter, c.addressing.x_counter);
    EXPECT_EQ(registers().y_counter, c.addressing.y_counter);
  }
}

}  // namespace
