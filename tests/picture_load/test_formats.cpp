// Every PNG colour type and bit depth becomes the grey level of its stored values:
// BT.601 luminance (0.299 R + 0.587 G + 0.114 B), alpha composited on white, 16 bits rounded to 8.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "epd213/picture.h"
#include "png_files.h"
#include "probe.h"

namespace {

using png_files::Picture;

// One parameter of the Formats suite. The name becomes the suffix of the test's name, so it has to
// be unique and made of letters, digits and underscores only, as GoogleTest requires.
struct Case {
  std::string name;
  Picture picture;
  std::vector<int> levels;  // expected, one a pixel
};

// Builds a picture of a single row, its width following from the samples: 16 RGBA samples at 4
// channels give 4 pixels. The samples are stored values at the given bit depth, so white is 1 in
// gray1 and 65535 in gray16. Their number must be a multiple of the channels, since the division
// drops a remainder.
Picture png_of(int color_type, int bit_depth, std::vector<unsigned> samples) {
  Picture s;
  s.color_type = color_type;
  s.bit_depth = bit_depth;
  s.width = static_cast<int>(samples.size()) / png_files::channels(color_type);
  // Moved only after the width has been taken from samples.size(); the other way round the width
  // would come from a moved-from vector.
  s.samples = std::move(samples);
  return s;
}

// Takes and returns the picture by value, so that it can wrap png_of in the table of cases. The
// alpha list may be shorter than the palette: in palette8_trns three alphas serve four colours,
// and the last colour stays opaque.
Picture with_palette(Picture s, std::vector<png_color> palette, std::vector<png_byte> alpha = {}) {
  s.palette = std::move(palette);
  s.palette_alpha = std::move(alpha);
  return s;
}

// Marks one stored value as transparent. It is given at the picture's own bit depth, before any
// scaling: in gray2_trns the key 1 matches sample 1, which would otherwise show as 85. RGB
// pictures pass 0 for gray and use the other three; a pixel must match in all three, so 255, 0, 1
// stays opaque beside the key 255, 0, 0.
Picture with_trans(Picture s, png_uint_16 gray, png_uint_16 red = 0, png_uint_16 green = 0,
                   png_uint_16 blue = 0) {
  s.has_trans_color = true;
  s.trans_color.gray = gray;
  s.trans_color.red = red;
  s.trans_color.green = green;
  s.trans_color.blue = blue;
  return s;
}

constexpr png_color kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0},
    kBlue{0, 0, 255};

std::vector<Case> cases() {
  constexpr int gray = PNG_COLOR_TYPE_GRAY, gray_alpha = PNG_COLOR_TYPE_GRAY_ALPHA,
                rgb = PNG_COLOR_TYPE_RGB, rgba = PNG_COLOR_TYPE_RGB_ALPHA,
                palette = PNG_COLOR_TYPE_PALETTE;
  std::vector<png_color> ramp16;
  // Steps of 17 spread 16 entries over 0 to 255 (15 * 17 = 255), so palette4 expects the same
  // levels as gray4: index 5 gives 85 and index 10 gives 170.
  for (int i = 0; i < 16; ++i) {
    const auto v = static_cast<png_byte>(i * 17);
    ramp16.push_back({v, v, v});
  }
  // Alpha 128 of 255 over white adds 127 of white's 255.
  return {
      {"gray1", png_of(gray, 1, {0, 1, 1, 0}), {0, 255, 255, 0}},
      {"gray2", png_of(gray, 2, {0, 1, 2, 3}), {0, 85, 170, 255}},
      {"gray4", png_of(gray, 4, {0, 5, 10, 15}), {0, 85, 170, 255}},
      {"gray8", png_of(gray, 8, {0, 37, 200, 255}), {0, 37, 200, 255}},
      // Rounded, not cut: 32768 / 65535 * 255 = 127.502; 4848 (0x12f0) / 65535 * 255 = 18.86
      {"gray16", png_of(gray, 16, {0, 32768, 4848, 65535}), {0, 128, 19, 255}},
      {"gray2_trns", with_trans(png_of(gray, 2, {0, 1, 2, 3}), 1), {0, 255, 170, 255}},
      {"gray8_trns", with_trans(png_of(gray, 8, {0, 37, 200, 255}), 37), {0, 255, 200, 255}},
      // (100 * 51 + 255 * 204) / 255 = 224
      {"gray_alpha8", png_of(gray_alpha, 8, {0, 255, 0, 0, 0, 128, 100, 51}), {0, 255, 127, 224}},
      {"gray_alpha16",
       png_of(gray_alpha, 16, {0, 65535, 0, 0, 65535, 32768, 0, 32768}),
       {0, 255, 255, 127}},
      // 0.299 * 255 = 76.2, 0.587 * 255 = 149.7, 0.114 * 255 = 29.1
      {"rgb8",
       png_of(rgb, 8, {255, 0, 0, 0, 255, 0, 0, 0, 255, 100, 100, 100}),
       {76, 150, 29, 100}},
      {"rgb16",
       png_of(rgb, 16, {65535, 0, 0, 0, 65535, 0, 0, 0, 65535, 65535, 65535, 65535}),
       {76, 150, 29, 255}},
      {"rgb8_trns",
       with_trans(png_of(rgb, 8, {255, 0, 0, 0, 255, 0, 255, 0, 1}), 0, 255, 0, 0),
       {255, 150, 76}},
      {"rgba8",
       png_of(rgba, 8, {0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 128, 0, 255, 0, 0}),
       {255, 76, 127, 255}},
      {"rgba16",
       png_of(rgba, 16, {0, 0, 0, 65535, 0, 0, 0, 0, 65535, 0, 0, 65535, 0, 0, 0, 32768}),
       {0, 255, 76, 127}},
      {"palette1",
       with_palette(png_of(palette, 1, {0, 1, 1, 0}), {kBlack, kWhite}),
       {0, 255, 255, 0}},
      {"palette2",
       with_palette(png_of(palette, 2, {0, 1, 2, 3}), {kBlack, kRed, kGreen, kWhite}),
       {0, 76, 150, 255}},
      {"palette4", with_palette(png_of(palette, 4, {0, 5, 10, 15}), ramp16), {0, 85, 170, 255}},
      // Blue at alpha 128: 29.07 * 128 / 255 + 127 = 141.6; entry 3 has no alpha: opaque.
      {"palette8_trns",
       with_palette(png_of(palette, 8, {0, 1, 2, 3}), {kBlack, kBlack, kBlue, kRed}, {255, 0, 128}),
       {0, 255, 142, 76}},
  };
}

class Formats : public testing::TestWithParam<Case> {};

TEST_P(Formats, GreyLevelIsTheLuminanceOfTheStoredValuesOnWhite) {
  const Case &c = GetParam();
  const png_files::Bytes file = png_files::write(c.picture);
  // Stops here when there is no file, so that a picture that could not be written is not reported
  // as wrong levels.
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(probe::levels(file), c.levels);
}

INSTANTIATE_TEST_SUITE_P(AllColourTypes, Formats, testing::ValuesIn(cases()),
                         [](const auto &info) { return info.param.name; });

// Interlaced pictures arrive in seven passes; every pixel must still land in its place.
TEST(Interlaced, EveryPixelInItsPlace) {
  for (int color_type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB}) {
    SCOPED_TRACE(color_type);
    Picture s;
    // Wider and taller than the 8 x 8 tile in which the interlacing repeats, so the passes also
    // run into a second, partial tile both ways.
    s.width = 11;
    s.height = 9;
    s.color_type = color_type;
    s.interlaced = true;
    std::vector<int> expected;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        // Different for every pixel, so any two swapped pixels show: y * 2 is at most 16, less
        // than the step of 23 between columns. The largest value is 10 * 23 + 8 * 2 = 246, which
        // still fits 8 bits.
        const unsigned v = static_cast<unsigned>(x * 23 + y * 2);
        expected.push_back(static_cast<int>(v));
        // Equal channels keep the luminance at v, so grey and RGB share one expected list.
        for (int i = 0; i < png_files::channels(color_type); ++i) s.samples.push_back(v);
      }
    EXPECT_EQ(probe::levels(png_files::write(s)), expected);
  }
}

// The smallest interlaced pictures have passes without pixels (1 x 1 has only the first);
// every size up to 9 x 9, grey and RGBA, in black and white.
TEST(Interlaced, SmallPicturesWithEmptyPasses) {
  for (int color_type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB_ALPHA})
    for (int height = 1; height <= 9; ++height)
      for (int width = 1; width <= 9; ++width) {
        SCOPED_TRACE(testing::Message() << color_type << ": " << width << " x " << height);
        Picture s;
        s.width = width;
        s.height = height;
        s.color_type = color_type;
        s.interlaced = true;
        std::string expected;
        for (int i = 0; i < width * height; ++i) {
          // Black falls on pixels 0, 5 and 7 of each nine in reading order, so pixel 0 is black at
          // every size, 1 x 1 included.
          const bool black = (i * 7 + i / 3) % 3 == 0;
          expected += black ? '#' : '.';
          // Channel 3 is alpha and stays 255 for black pixels too; at 0 they would be composited
          // to white.
          for (int c = 0; c < png_files::channels(color_type); ++c)
            s.samples.push_back(black && c < 3 ? 0 : 255);
        }
        const png_files::Bytes file = png_files::write(s);
        // A plain threshold at the picture's own size decides each pixel alone, so a misplaced
        // pixel cannot alter its neighbours.
        auto bitmap = epd213::decode_png(file.data(), file.size(),
                                         probe::options(0, 0, epd213::Dither::threshold));
        ASSERT_TRUE(bitmap.ok()) << bitmap.error().message();
        std::string got;
        for (const std::string &row : probe::rows(*bitmap)) got += row;
        EXPECT_EQ(got, expected);
      }
}

// Files libpng reads with a complaint: written whole, then patched, since newer libpng refuses
// to write some of them.
png_files::Bytes palette_cut_to_two() {  // index 3 past the end of a 2-entry palette
  png_files::Bytes file = png_files::write(with_palette(
      png_of(PNG_COLOR_TYPE_PALETTE, 2, {0, 1, 3, 1}), {kBlack, kWhite, kRed, kGreen}));
  const png_files::Chunk plte = png_files::find(file, "PLTE");
  // Four entries of three bytes. Anything else returns an empty file, which the test reports
  // before decoding.
  if (plte.length != 12) return {};
  // Removes red and green, the last 6 of the 12 data bytes, and leaves the chunk's checksum in
  // place behind black and white.
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(plte.data() + 6),
             file.begin() + static_cast<std::ptrdiff_t>(plte.crc()));
  png_files::put_be32(file, plte.offset, 6);
  // The chunk is looked up again after its length is patched, because the checksum now sits 6
  // bytes earlier than the old lookup says.
  png_files::fix_crc(file, png_files::find(file, "PLTE"));
  return file;
}

png_files::Bytes trns_longer_than_palette() {  // libpng ignores the tRNS, with a warning
  png_files::Bytes file = png_files::write(
      with_palette(png_of(PNG_COLOR_TYPE_PALETTE, 2, {0, 1, 1, 1}), {kBlack, kWhite}));
  const png_files::Chunk plte = png_files::find(file, "PLTE");
  if (plte.type.empty()) return {};
  // Three alphas for two colours, all of them 0: if the chunk were applied, the black pixel would
  // turn white and the test would notice.
  const png_files::Bytes trns = png_files::make_chunk("tRNS", {0, 0, 0});
  // Directly behind PLTE, since PNG wants tRNS after the palette and before the image data.
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(plte.end()), trns.begin(), trns.end());
  return file;
}

// libpng's warnings go to the decoder's handler, never to standard error, and the picture loads.
TEST(Warnings, StayOffStandardError) {
  for (const auto &[name, file] :
       {std::pair{"palette index past the end", palette_cut_to_two()},
        std::pair{"tRNS longer than the palette", trns_longer_than_palette()}}) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(file.empty());
    testing::internal::CaptureStderr();
    auto bitmap = epd213::decode_png(file.data(), file.size(),
                                     probe::options(0, 0, epd213::Dither::threshold));
    // Fetching the text also ends the capture, so it comes before the ASSERT below, which could
    // leave the test with standard error still redirected.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(bitmap.ok()) << bitmap.error().message();
    // Both files begin with index 0, black, and index 1, white, so the same two checks serve for
    // both. The pixel whose index lies past the palette is left unchecked.
    EXPECT_TRUE(bitmap->black(0, 0));
    EXPECT_FALSE(bitmap->black(1, 0));
  }
}

}  // namespace
