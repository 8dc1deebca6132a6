// The picture and counter phases, in process: what they send, pause and print.
#include <gtest/gtest.h>

#include <cstring>

#include "bits.h"
#include "demo.h"
#include "epdsim/panel.h"
#include "outline.h"
#include "panel_fixture.h"
#include "pictures.h"

namespace {

const char *kFastInit =
    "RST0 10ms RST1 10ms | 12 | BUSY | 01 27 01 00 | 11 02 | 44 0F 00 | 45 00 00 F9 00 | 18 80 | "
    "22 B1 | 20 | BUSY | 4E 0F | 4F 00 00 | 1A 64 00 | 22 91 | 20 | BUSY";
const char *kFullInit =
    "RST0 10ms RST1 10ms BUSY | 12 | BUSY | 01 10ms F9 10ms 00 10ms 00 | 11 02 | 44 0F 00 | "
    "45 00 00 F9 00 | 4E 0F | 4F 00 00 | 3C 05 | 21 00 80 | 18 80 | BUSY";

TEST_F(PanelLink, PicturePhaseShowsTwoPicturesWithFastRefreshAndSleepsAfterEach) {
  testing::internal::CaptureStdout();
  demo_picture_phase();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the phase prints nothing";
  const std::string picture = std::string(kFastInit) + " | 24 [4000] | 22 C7 | 20 | BUSY | 10 01 100ms | P2000ms";
  EXPECT_EQ(outline(items()), picture + " " + picture);

  // The bytes after 0x24 are the column-shifted pictures, in order.
  int shown = 0;
  for (const auto &item : items()) {
    if (item.kind != epdsim::Item::Kind::Command || item.command != 0x24) continue;
    const unsigned char *picture_bytes = shown++ == 0 ? gImage_0 : gImage_1;
    ASSERT_EQ(item.data.size(), 4000u);
    for (int r = 0; r < 250; ++r)
      for (int j = 0; j < 16; ++j)
        ASSERT_EQ(item.data[static_cast<size_t>(16 * r + j)], EPD_ColumnShift(picture_bytes + 16 * r, j));
  }
  EXPECT_EQ(shown, 2);
}

TEST_F(PanelLink, CounterPhaseCountsElevenStepsThenClearsAndSleeps) {
  testing::internal::CaptureStdout();
  demo_counter_phase();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "out of counting\n");

  std::string step = "RST0 10ms RST1 10ms | 3C 80";
  for (const char *y : {"3E F9 1E F9 | 4E 0A | 4F BB 00", "5E F9 3E F9 | 4E 0A | 4F 9B 00",
                        "88 F9 68 F9 | 4E 0A | 4F 71 00", "B0 F9 90 F9 | 4E 0A | 4F 49 00",
                        "D0 F9 B0 F9 | 4E 0A | 4F 29 00"})
    step += std::string(" | 44 0A 03 | 45 ") + y + " | 24 [256]";
  step += " | 22 FF | 20 | BUSY P500ms";
  std::string expect = std::string(kFullInit) + " | 24 [4000] | 22 F7 | 20 | BUSY | 24 [4000] | 26 [4000] | 22 F7 | 20 | BUSY";
  for (int i = 0; i < 11; ++i) expect += " " + step;
  expect += std::string(" ") + kFullInit + " | 24 [4000] | 22 F7 | 20 | BUSY | 10 01 100ms | P2000ms";
  EXPECT_EQ(outline(items()), expect);

  // Which tile each window got, step by step: seconds count 0..9 then 1 0; minutes stay 0.
  std::vector<std::string> faces;
  std::string face;
  for (const auto &item : items()) {
    if (item.kind != epdsim::Item::Kind::Command || item.command != 0x24 || item.data.size() != 256) continue;
    char digit = '?';
    for (int d = 0; d < 10; ++d)
      if (std::memcmp(item.data.data(), Num + 256 * d, 256) == 0) digit = static_cast<char>('0' + d);
    if (std::memcmp(item.data.data(), gImage_numdot, 256) == 0) digit = ':';
    face += digit;
    if (face.size() == 5) {
      faces.push_back(face);
      face.clear();
    }
  }
  // Windows go out as second units, second tens, colon, minute units, minute tens.
  const std::vector<std::string> expected = {"00:00", "10:00", "20:00", "30:00", "40:00", "50:00",
                                             "60:00", "70:00", "80:00", "90:00", "01:00"};
  EXPECT_EQ(faces, expected);
}

TEST_F(PanelLink, CounterWindowsShowTheirTilesUprightOverTheBaseMap) {
  testing::internal::CaptureStdout();
  demo_counter_phase();
  testing::internal::GetCapturedStdout();
  const auto refreshes = epdsim::refreshes();
  ASSERT_EQ(refreshes.size(), 14u) << "white, base map, 11 steps, white";
  EXPECT_EQ(epdsim::report_count(epdsim::ReportKind::DriverError), 0u);

  // Each window starts one row (landscape column) before its y; its 64 pixels run down from
  // landscape row 34. A tile's stored row r is the tile's column r, pixel p its row p.
  const int window_y[5] = {42, 74, 114, 156, 188};  // minute tens, minute units, colon, seconds
  for (int step = 0; step < 11; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const epdsim::View &glass = refreshes[static_cast<size_t>(2 + step)].view;
    EXPECT_EQ(refreshes[static_cast<size_t>(2 + step)].mode, epdsim::Waveform::Partial);
    const int digits[5] = {0, 0, -1, step == 10 ? 1 : 0, step == 10 ? 0 : step};
    for (int w = 0; w < 5; ++w) {
      const unsigned char *tile = digits[w] < 0 ? gImage_numdot : Num + 256 * digits[w];
      int mismatches = 0;
      for (int r = 0; r < 32; ++r)
        for (int p = 0; p < 64; ++p) {
          const bool white = bit_at(tile, 8, size_t(r), size_t(p));
          mismatches += white != glass.is_white(window_y[w] - 1 + r, 34 + p);
        }
      EXPECT_EQ(mismatches, 0) << "window at y " << window_y[w];
    }
  }
}

}  // namespace
