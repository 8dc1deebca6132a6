// Fitting (contain, centred on white), area sampling, and the two ways to 1 bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "epd213/picture.h"
#include "png_files.h"
#include "probe.h"

namespace {

using epd213::Dither;
using png_files::Bytes;

Bytes uniform(int width, int height, unsigned level) {
  return png_files::gray8(width, height,
                          std::vector<unsigned>(static_cast<std::size_t>(width) * height, level));
}

epd213::Bitmap decode(const Bytes &file, const epd213::PictureOptions &options) {
  auto bitmap = epd213::decode_png(file.data(), file.size(), options);
  EXPECT_TRUE(bitmap.ok()) << bitmap.error().message();
  return bitmap.ok() ? std::move(bitmap).value() : epd213::Bitmap{};
}

struct FitCase {
  int width, height;          // the picture
  int box_width, box_height;  // 0 x 0: its own size
  epd213::Rect lands;         // where it lands in the result
};

class Fit : public testing::TestWithParam<FitCase> {};

// An all-black picture shows exactly where the picture lands: black there, white elsewhere, by
// every dither (black has no error to spread, and is below every ordered cell).
TEST_P(Fit, BlackPictureCoversExactlyWhereItLands) {
  const FitCase &c = GetParam();
  const Bytes file = uniform(c.width, c.height, 0);
  const bool own = c.box_width == 0;
  for (Dither dither :
       {Dither::threshold, Dither::floyd_steinberg, Dither::atkinson, Dither::ordered}) {
    SCOPED_TRACE(static_cast<int>(dither));
    const epd213::Bitmap bitmap = decode(file, probe::options(c.box_width, c.box_height, dither));
    ASSERT_EQ(bitmap.width, own ? c.width : c.box_width);
    ASSERT_EQ(bitmap.height, own ? c.height : c.box_height);
    int wrong = 0;
    for (int y = 0; y < bitmap.height; ++y)
      for (int x = 0; x < bitmap.width; ++x) {
        const bool inside =
            x >= c.lands.x && x < c.lands.right() && y >= c.lands.y && y < c.lands.bottom();
        wrong += bitmap.black(x, y) != inside;
      }
    EXPECT_EQ(wrong, 0);
  }
}

std::string fit_name(const testing::TestParamInfo<FitCase> &info) {
  const FitCase &c = info.param;
  return std::to_string(c.width) + "x" + std::to_string(c.height) + "_in_" +
         std::to_string(c.box_width) + "x" + std::to_string(c.box_height);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, Fit,
    testing::Values(FitCase{250, 122, 250, 122, {0, 0, 250, 122}},   // the glass's size: 1:1
                    FitCase{125, 61, 250, 122, {0, 0, 250, 122}},    // exactly twice
                    FitCase{100, 100, 250, 122, {64, 0, 122, 122}},  // square: centred across
                    FitCase{500, 100, 250, 122, {0, 36, 250, 50}},   // wide: centred down
                    FitCase{3000, 2000, 250, 122, {33, 0, 183, 122}},
                    FitCase{61, 125, 250, 122, {95, 0, 60, 122}},   // 59.5 rounds to 60
                    FitCase{251, 122, 250, 122, {0, 0, 250, 122}},  // 121.5 rounds to 122
                    FitCase{1, 1, 250, 122, {64, 0, 122, 122}},
                    FitCase{250, 1, 250, 122, {0, 60, 250, 1}},
                    FitCase{1, 250, 250, 122, {124, 0, 1, 122}},  // never narrower than 1
                    FitCase{64, 64, 0, 0, {0, 0, 64, 64}},        // own size
                    FitCase{7, 3, 0, 0, {0, 0, 7, 3}}, FitCase{128, 128, 64, 64, {0, 0, 64, 64}},
                    FitCase{50, 50, 100, 50, {25, 0, 50, 50}},
                    FitCase{16, 8, 64, 64, {0, 16, 64, 32}}),
    fit_name);

// A picture of only black and white pixels lands exactly at the glass's size, by either dither
// and from any format that can hold it.
TEST(Exact, BlackAndWhitePictureLandsPixelForPixel) {
  std::mt19937 random(213);
  std::vector<unsigned> white(250 * 122);
  for (unsigned &w : white) w = random() % 2;
  struct Format {
    const char *name;
    int color_type, bit_depth;
    unsigned black, white;
  };
  const Format formats[] = {{"gray1", PNG_COLOR_TYPE_GRAY, 1, 0, 1},
                            {"gray8", PNG_COLOR_TYPE_GRAY, 8, 0, 255},
                            {"gray16", PNG_COLOR_TYPE_GRAY, 16, 0, 65535},
                            {"rgb8", PNG_COLOR_TYPE_RGB, 8, 0, 255},
                            {"palette1", PNG_COLOR_TYPE_PALETTE, 1, 0, 1}};
  for (const Format &f : formats) {
    png_files::Picture picture;
    picture.width = 250;
    picture.height = 122;
    picture.color_type = f.color_type;
    picture.bit_depth = f.bit_depth;
    if (f.color_type == PNG_COLOR_TYPE_PALETTE) picture.palette = {{0, 0, 0}, {255, 255, 255}};
    for (unsigned w : white)
      for (int i = 0; i < png_files::channels(f.color_type); ++i)
        picture.samples.push_back(w ? f.white : f.black);
    const Bytes file = png_files::write(picture);
    for (Dither dither : {Dither::threshold, Dither::floyd_steinberg}) {
      SCOPED_TRACE(std::string(f.name) +
                   (dither == Dither::threshold ? " threshold" : " floyd_steinberg"));
      const epd213::Bitmap bitmap = decode(file, probe::options(250, 122, dither));
      ASSERT_EQ(bitmap.width, 250);
      ASSERT_EQ(bitmap.height, 122);
      int wrong = 0;
      for (int y = 0; y < 122; ++y)
        for (int x = 0; x < 250; ++x) wrong += bitmap.black(x, y) == (white[y * 250 + x] != 0);
      EXPECT_EQ(wrong, 0);
    }
  }
}

// Random black and white pixels as grey levels (0, 255) with the same pixels as a Bitmap.
struct Pattern {
  epd213::GrayPixels gray;
  epd213::Bitmap bits;
};
Pattern pattern(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  Pattern p{{width, height, {}}, epd213::Bitmap(width, height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool black = random() % 2 != 0;
      p.gray.levels.push_back(black ? 0 : 255);
      if (black) p.bits.set(x, y, epd213::Color::black);
    }
  return p;
}

// Fit::none centres the picture at its own size, pixel for pixel, cut off where it is larger
// than the box; Fit::cover scales it to cover the box (here by exactly 2, so each source pixel
// is a 2 x 2 block), centred, the rest cut off. `at(x, y)`: the source pixel a result pixel
// shows, or none (white margin).
TEST(FitModes, NoneAndCoverPlaceEveryPixelWhereTheySay) {
  struct Case {
    const char *name;
    int width, height, box_width, box_height;
    epd213::Fit fit;
    int dx, dy, scale;  // result (x, y) shows source ((x - dx) / scale, (y - dy) / scale)
  };
  const Case cases[] = {
      {"none, smaller: centred", 100, 50, 250, 122, epd213::Fit::none, 75, 36, 1},
      {"none, odd spare pixel right and below", 99, 49, 250, 122, epd213::Fit::none, 75, 36, 1},
      {"none, larger: cut off around", 300, 130, 250, 122, epd213::Fit::none, -25, -4, 1},
      {"none, the box's size", 250, 122, 250, 122, epd213::Fit::none, 0, 0, 1},
      {"cover, wide box: top and bottom cut", 125, 100, 250, 122, epd213::Fit::cover, 0, -39, 2},
      {"cover, tall box: sides cut", 100, 61, 122, 122, epd213::Fit::cover, -39, 0, 2},
      {"cover, the box's shape", 125, 61, 250, 122, epd213::Fit::cover, 0, 0, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Pattern p = pattern(c.width, c.height, 7);
    for (Dither dither : {Dither::threshold, Dither::floyd_steinberg, Dither::ordered}) {
      epd213::PictureOptions options = probe::options(c.box_width, c.box_height, dither);
      options.fit = c.fit;
      const auto bitmap = epd213::from_gray(p.gray, options);
      ASSERT_TRUE(bitmap.ok()) << bitmap.error().message();
      ASSERT_EQ(bitmap->width, c.box_width);
      ASSERT_EQ(bitmap->height, c.box_height);
      int wrong = 0;
      for (int y = 0; y < c.box_height; ++y)
        for (int x = 0; x < c.box_width; ++x) {
          const int sx = x - c.dx, sy = y - c.dy;
          const bool inside =
              sx >= 0 && sy >= 0 && sx < c.width * c.scale && sy < c.height * c.scale;
          wrong += bitmap->black(x, y) != (inside && p.bits.black(sx / c.scale, sy / c.scale));
        }
      EXPECT_EQ(wrong, 0) << static_cast<int>(dither);
    }
  }
}

// Cover of a picture of extreme shape: only the box's part of the scaled picture is computed.
TEST(FitModes, CoverOfAVeryWidePictureTakesOnlyTheBox) {
  epd213::GrayPixels wide{65536, 1, std::vector<std::uint8_t>(65536, 0)};
  for (int x = 32768 - 2; x < 32768 + 2; ++x) wide.levels[x] = 255;  // white in the middle
  epd213::PictureOptions options = probe::options(250, 122, Dither::threshold);
  options.fit = epd213::Fit::cover;
  const auto bitmap = epd213::from_gray(wide, options);  // scaled by 122: 7995392 across
  ASSERT_TRUE(bitmap.ok()) << bitmap.error().message();
  // The box shows the middle: source x 32766 .. 32769, 488 pixels across once scaled, white.
  int white = 0;
  for (int y = 0; y < 122; ++y)
    for (int x = 0; x < 250; ++x) white += bitmap->black(x, y) ? 0 : 1;
  EXPECT_EQ(white, 250 * 122);
  options.fit = epd213::Fit::contain;
  EXPECT_TRUE(epd213::from_gray(wide, options).ok());
}

// The default options are the glass's size with error diffusion at 128.
TEST(Defaults, GlassSizeAndErrorDiffusion) {
  const epd213::PictureOptions options;
  EXPECT_EQ(options.fit_width, 250);
  EXPECT_EQ(options.fit_height, 122);
  EXPECT_EQ(options.dither, Dither::floyd_steinberg);
  EXPECT_EQ(options.threshold, 128);
  const Bytes grey = uniform(10, 10, 128);
  const epd213::Bitmap bitmap = decode(grey, options);
  EXPECT_EQ(bitmap.width, 250);
  int black = 0;
  for (int y = 0; y < bitmap.height; ++y)
    for (int x = 0; x < bitmap.width; ++x) black += bitmap.black(x, y);
  EXPECT_GT(black, 122 * 122 * 4 / 10);  // diffused: a mid grey is neither all white nor all black
  EXPECT_LT(black, 122 * 122 * 6 / 10);
}

// Area sampling: each result pixel is the coverage-weighted mean of the source pixels under it.
TEST(Scaling, AreaSampling) {
  struct Row {
    const char *name;
    int width, height;
    std::vector<unsigned> levels;
    int box_width, box_height;
    std::vector<int> expected;
  };
  const Row rows[] = {
      {"halve", 4, 1, {0, 0, 255, 255}, 2, 1, {0, 255}},
      {"three into one", 3, 1, {0, 90, 180}, 1, 1, {90}},
      {"two by two into one", 2, 2, {0, 60, 120, 180}, 1, 1, {90}},
      // [0, 1.5) and [1.5, 3): (0 + 120 / 2) / 1.5 and (120 / 2 + 240) / 1.5
      {"three into two", 3, 1, {0, 120, 240}, 2, 1, {40, 200}},
      {"double", 2, 1, {30, 200}, 4, 2, {30, 30, 200, 200, 30, 30, 200, 200}},
      // The middle result pixel straddles both source pixels equally.
      {"two into three",
       2,
       2,
       {30, 210, 30, 210},
       3,
       3,
       {30, 120, 210, 30, 120, 210, 30, 120, 210}},
      {"white stays white", 9, 3, std::vector<unsigned>(27, 255), 3, 1, {255, 255, 255}},
      // Taller only: 1 x 4 lands as 1 x 5 in a box of 2 x 5, each result row 4/5 of a source one;
      // the margin is white at every threshold (256).
      {"same width, taller",
       1,
       4,
       {0, 80, 160, 240},
       2,
       5,
       {0, 256, 60, 256, 120, 256, 180, 256, 240, 256}},
      {"grey stays grey", 7, 7, std::vector<unsigned>(49, 77), 3, 3, std::vector<int>(9, 77)},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(probe::levels(png_files::gray8(row.width, row.height, row.levels), row.box_width,
                            row.box_height),
              row.expected);
  }
}

// Error diffusion keeps the mean: the share of black pixels follows the grey level.
TEST(FloydSteinberg, ShareOfBlackFollowsTheGreyLevel) {
  for (unsigned level : {0u, 32u, 64u, 100u, 128u, 160u, 192u, 224u, 255u}) {
    SCOPED_TRACE(level);
    const epd213::Bitmap bitmap =
        decode(uniform(64, 64, level), probe::options(0, 0, Dither::floyd_steinberg));
    int black = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) black += bitmap.black(x, y);
    EXPECT_NEAR(black / 4096.0, 1.0 - level / 255.0, 0.02);
  }
}

// Atkinson drops a quarter of the error, so midtones keep their mean only roughly and light
// greys turn white; ordered dithering gives exactly the share of its matrix: a level g is black
// in the cells with 4 m + 2 > g.
TEST(OtherDithers, ShareOfBlackFollowsTheGreyLevel) {
  for (unsigned level : {0u, 32u, 64u, 100u, 128u, 160u, 192u, 224u, 255u}) {
    SCOPED_TRACE(level);
    for (Dither dither : {Dither::atkinson, Dither::ordered}) {
      const epd213::Bitmap bitmap = decode(uniform(64, 64, level), probe::options(0, 0, dither));
      int black = 0;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) black += bitmap.black(x, y);
      if (dither == Dither::ordered) {
        int cells = 0;
        for (int m = 0; m < 64; ++m) cells += 4 * m + 2 > static_cast<int>(level);
        EXPECT_EQ(black, cells * 64);
      } else {
        EXPECT_NEAR(black / 4096.0, 1.0 - level / 255.0, 0.13);
      }
    }
  }
}

// Ordered dithering follows the Bayer matrix's cells; the threshold moves every cell.
TEST(OtherDithers, OrderedPatternIsTheMatrix) {
  EXPECT_EQ(probe::rows(decode(uniform(8, 2, 128), probe::options(0, 0, Dither::ordered))),
            (std::vector<std::string>{".#.#.#.#", "#.#.#.#."}));
  // Level 4 at threshold 128 is black in every cell but m = 0 (4 m + 2 > 4); threshold 120
  // lowers every cell by 8, so m = 0, 1 and 2 stay white: row 0 of the matrix is
  // 0 32 8 40 2 34 10 42.
  EXPECT_EQ(probe::rows(decode(uniform(8, 1, 4), probe::options(0, 0, Dither::ordered)))[0],
            ".#######");
  EXPECT_EQ(probe::rows(decode(uniform(8, 1, 4), probe::options(0, 0, Dither::ordered, 120)))[0],
            ".###.###");
}

// The 8 x 8 Bayer matrix, built as it is defined: M(2n) = [4 M(n), 4 M(n) + 2; 4 M(n) + 3,
// 4 M(n) + 1] from M(1) = [0].
std::vector<std::vector<int>> bayer8() {
  std::vector<std::vector<int>> m = {{0}};
  while (m.size() < 8) {
    const std::size_t n = m.size();
    std::vector<std::vector<int>> next(2 * n, std::vector<int>(2 * n));
    for (std::size_t y = 0; y < n; ++y)
      for (std::size_t x = 0; x < n; ++x) {
        next[y][x] = 4 * m[y][x];
        next[y][x + n] = 4 * m[y][x] + 2;
        next[y + n][x] = 4 * m[y][x] + 3;
        next[y + n][x + n] = 4 * m[y][x] + 1;
      }
    m = next;
  }
  return m;
}

// Ordered dithering at every kind of threshold, its ends included: black where level <
// 4 m + 2 + threshold - 128, the matrix repeating from the picture's top left (also where the
// picture lands inside a larger box).
TEST(OtherDithers, OrderedAtEveryThresholdIsTheMatrix) {
  const std::vector<std::vector<int>> m = bayer8();
  for (const int threshold : {0, 1, 127, 128, 200, 255, 256}) {
    for (const unsigned level : {0u, 1u, 100u, 128u, 254u, 255u}) {
      SCOPED_TRACE(testing::Message() << "threshold " << threshold << ", level " << level);
      const std::vector<std::string> rows = probe::rows(
          decode(uniform(10, 9, level), probe::options(0, 0, Dither::ordered, threshold)));
      std::vector<std::string> expected(9, std::string(10, '.'));
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 10; ++x)
          if (static_cast<int>(level) < 4 * m[y % 8][x % 8] + 2 + threshold - 128)
            expected[y][x] = '#';
      EXPECT_EQ(rows, expected);
    }
  }
  // A square grey picture fitted into 20 x 10 lands at x 5: the matrix starts there.
  const std::vector<std::string> fitted =
      probe::rows(decode(uniform(2, 2, 100), probe::options(20, 10, Dither::ordered)));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 5 && x < 15;
      EXPECT_EQ(fitted[y][x] == '#', inside && 100 < 4 * m[y % 8][(x - 5) % 8] + 2)
          << x << "," << y;
    }
}

// Atkinson passes an eighth two rows down too. A column of 110: 110 black (e 13.75); 123.75
// black (e 15.47); 110 + 13.75 + 15.47 = 139.2 white.
TEST(OtherDithers, AtkinsonReachesTwoRowsDown) {
  EXPECT_EQ(probe::rows(decode(uniform(1, 3, 110), probe::options(0, 0, Dither::atkinson))),
            (std::vector<std::string>{"#", "#", "."}));
}

// Atkinson by hand: a row of 100 passes 1/8 of its error to each of the next two pixels.
// 100 black (e 12.5); 112.5 black (e 14.1); 100 + 12.5 + 14.1 = 126.6 black (e 15.8);
// 100 + 14.1 + 15.8 = 129.9 white.
TEST(OtherDithers, AtkinsonKnownPattern) {
  EXPECT_EQ(probe::rows(decode(uniform(4, 1, 100), probe::options(0, 0, Dither::atkinson)))[0],
            "###.");
  EXPECT_EQ(probe::rows(decode(uniform(3, 3, 255), probe::options(0, 0, Dither::atkinson))),
            (std::vector<std::string>{"...", "...", "..."}));
}

// Brightness and contrast move a pixel's level before the threshold decides.
TEST(Adjust, BrightnessAndContrastBeforeTheThreshold) {
  const struct {
    unsigned level;
    int brightness, contrast;
    int adjusted;  // the level the threshold then sees
  } cases[] = {
      {100, 0, 100, 100},
      {100, 50, 100, 150},
      {100, -120, 100, 0},
      {200, 100, 100, 255},
      {100, 0, 200, 72},
      {200, 0, 200, 255},
      {100, 0, 0, 128},
      {100, 10, 50, 124},
      // The ends of the ranges: -255 .. 255, 0 .. 1000 percent.
      {0, 255, 100, 255},
      {255, -255, 100, 0},
      {10, 254, 100, 255},
      {255, -254, 100, 1},
      {129, 0, 1000, 138},
      {127, 0, 1000, 118},
      {140, 0, 1000, 248},
      {141, 0, 1000, 255},
      {116, 0, 1000, 8},
      {115, 0, 1000, 0},
      {255, 0, 0, 128},
      {0, 0, 0, 128},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.brightness << " " << c.contrast);
    for (int t : {c.adjusted, c.adjusted + 1}) {
      epd213::PictureOptions o = probe::options(0, 0, Dither::threshold, t);
      o.brightness = c.brightness;
      o.contrast = c.contrast;
      // White exactly when the adjusted level is at least the threshold.
      EXPECT_EQ(probe::rows(decode(uniform(1, 1, c.level), o))[0], t <= c.adjusted ? "." : "#");
    }
  }
}

// Small pictures worked through by hand, threshold 128.
TEST(FloydSteinberg, KnownPatterns) {
  struct Row {
    const char *name;
    int width, height;
    unsigned level;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      // 100 black (error 100); 100 + 43.75 white (-111.25); 100 - 48.67 black (51.33);
      // 100 + 22.46 black.
      {"row of 100", 4, 1, 100, {"#.##"}},
      // (0,0) 128 white, error -127: (1,0) 72.4, (0,1) 88.3, (1,1) 120.1. (1,0) black, error
      // 72.4: (0,1) 101.9, (1,1) 142.7. Row 1 runs right to left: (1,1) white, error -112.3
      // gives (0,1) 52.8: black.
      {"two by two of 128", 2, 2, 128, {".#", "#."}},
      {"white", 3, 2, 255, {"...", "..."}},
      {"black", 3, 2, 0, {"###", "###"}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(probe::rows(decode(uniform(row.width, row.height, row.level),
                                 probe::options(0, 0, Dither::floyd_steinberg))),
              row.expected);
  }
}

// Serpentine order: row 1 runs right to left. Under a white row (which passes on no error) a
// grey row 1 shows a lone grey row's left-to-right pattern mirrored.
TEST(FloydSteinberg, RowsAlternateDirection) {
  const epd213::Bitmap row =
      decode(uniform(5, 1, 100), probe::options(0, 0, Dither::floyd_steinberg));
  std::vector<unsigned> levels(10, 255);
  for (int x = 0; x < 5; ++x) levels[5 + x] = 100;
  const epd213::Bitmap two =
      decode(png_files::gray8(5, 2, levels), probe::options(0, 0, Dither::floyd_steinberg));
  std::string mirrored = probe::rows(row)[0];
  std::reverse(mirrored.begin(), mirrored.end());
  ASSERT_NE(probe::rows(row)[0], mirrored);  // not symmetric, so the check below can fail
  EXPECT_EQ(probe::rows(two)[0], ".....");
  EXPECT_EQ(probe::rows(two)[1], mirrored);
}

// Threshold: levels below it are black, the rest white; 0 makes all white, 256 all black.
TEST(Threshold, LevelsBelowAreBlack) {
  const Bytes ramp = png_files::gray8(4, 1, {0, 127, 128, 255});
  struct Row {
    int threshold;
    std::string expected;
  };
  const Row rows[] = {{0, "...."},   {1, "#..."},   {128, "##.."},
                      {129, "###."}, {255, "###."}, {256, "####"}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.threshold);
    EXPECT_EQ(probe::rows(decode(ramp, probe::options(0, 0, Dither::threshold, row.threshold)))[0],
              row.expected);
  }
}

// A wholly transparent picture is white on the glass, by either dither.
TEST(Alpha, TransparentIsWhite) {
  png_files::Picture picture;
  picture.width = 20;
  picture.height = 20;
  picture.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  for (int i = 0; i < 400; ++i) picture.samples.insert(picture.samples.end(), {0, 0, 0, 0});
  const Bytes file = png_files::write(picture);
  for (Dither dither : {Dither::threshold, Dither::floyd_steinberg}) {
    SCOPED_TRACE(dither == Dither::threshold ? "threshold" : "floyd_steinberg");
    const epd213::Bitmap bitmap = decode(file, probe::options(250, 122, dither));
    ASSERT_EQ(bitmap.bits.size(), 122u * 32);
    EXPECT_EQ(bitmap.bits, std::vector<std::uint8_t>(122 * 32, 0));
  }
}

}  // namespace

namespace {

// Grey pixels from memory take the loaders' steps: the same bitmap as the grey PNG of them, for
// every dither and a box of their own size; a size that does not match the levels, or is past
// the limit, is refused.
TEST(FromGray, TheLoadersStepsAndTheirLimits) {
  std::mt19937 rng(290);
  epd213::GrayPixels pixels;
  pixels.width = 37;
  pixels.height = 23;
  std::vector<unsigned> samples;
  for (int i = 0; i < pixels.width * pixels.height; ++i) {
    pixels.levels.push_back(static_cast<std::uint8_t>(rng()));
    samples.push_back(pixels.levels.back());
  }
  const Bytes file = png_files::gray8(pixels.width, pixels.height, samples);
  for (const Dither dither :
       {Dither::floyd_steinberg, Dither::threshold, Dither::atkinson, Dither::ordered}) {
    for (const int fit : {0, 1}) {
      epd213::PictureOptions options;
      options.dither = dither;
      options.threshold = 100;
      if (fit == 0) options.fit_width = options.fit_height = 0;
      SCOPED_TRACE(testing::Message() << static_cast<int>(dither) << " fit " << fit);
      const epd213::Result<epd213::Bitmap> got = epd213::from_gray(pixels, options);
      const epd213::Result<epd213::Bitmap> want =
          epd213::decode_png(file.data(), file.size(), options);
      ASSERT_TRUE(got.ok()) << got.error().message();
      ASSERT_TRUE(want.ok());
      EXPECT_EQ(got->width, want->width);
      EXPECT_EQ(got->height, want->height);
      EXPECT_EQ(got->bits, want->bits);
    }
  }

  struct Case {
    long long width, height, levels;
    epd213::Errc code;
  };
  const long long max = epd213::kMaxPicturePixels;
  const Case cases[] = {
      {1, 1, 1, epd213::Errc::ok},
      {0, 1, 0, epd213::Errc::invalid_argument},
      {1, 0, 0, epd213::Errc::invalid_argument},
      {-1, -1, 1, epd213::Errc::invalid_argument},
      {1, 1, 0, epd213::Errc::invalid_argument},
      {2, 1, 3, epd213::Errc::invalid_argument},
      {2, 1, 1, epd213::Errc::invalid_argument},
      {max, 1, max, epd213::Errc::ok},
      {max + 1, 1, max + 1, epd213::Errc::picture_too_large},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.levels);
    epd213::GrayPixels p;
    p.width = static_cast<int>(c.width);
    p.height = static_cast<int>(c.height);
    p.levels.assign(static_cast<std::size_t>(c.levels), 0);
    const epd213::Result<epd213::Bitmap> got = epd213::from_gray(p);
    EXPECT_EQ(got.ok() ? epd213::Errc::ok : got.error().code(), c.code);
  }
  epd213::PictureOptions bad;
  bad.threshold = 257;
  EXPECT_EQ(epd213::from_gray(pixels, bad).error().code(), epd213::Errc::invalid_argument);
}

}  // namespace

namespace {

// Floyd-Steinberg gives the same bits whether it reads the grey levels as they are or the
// levels of a fit: each 2 x 2 block of a picture twice the size is one level, which the area
// sampling keeps exactly.
TEST(FloydSteinberg, TheLevelsAsTheyAreAndAFitOfThemDitherAlike) {
  std::mt19937 rng(32);
  epd213::GrayPixels small, twice;
  small.width = 41, small.height = 17;
  twice.width = 82, twice.height = 34;
  for (int i = 0; i < small.width * small.height; ++i)
    small.levels.push_back(static_cast<std::uint8_t>(rng()));
  for (int y = 0; y < twice.height; ++y)
    for (int x = 0; x < twice.width; ++x)
      twice.levels.push_back(small.levels[static_cast<std::size_t>(y / 2) * 41 + x / 2]);
  epd213::PictureOptions own, fitted;
  own.fit_width = own.fit_height = 0;
  fitted.fit_width = 41, fitted.fit_height = 17;
  const epd213::Result<epd213::Bitmap> a = epd213::from_gray(small, own);
  const epd213::Result<epd213::Bitmap> b = epd213::from_gray(twice, fitted);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->bits, b->bits);
  EXPECT_NE(std::count(a->bits.begin(), a->bits.end(), 0), static_cast<long>(a->bits.size()));
}

// 8 black (error 8); 1 + 3.5 black (error 4.5); 126 + 1.97 reaches 128 exactly: white.
TEST(FloydSteinberg, ALevelThatReachesTheThresholdIsWhite) {
  EXPECT_EQ(probe::rows(decode(png_files::gray8(3, 1, {8, 1, 126}),
                               probe::options(0, 0, Dither::floyd_steinberg))),
            std::vector<std::string>{"##."});
}

// Brightness and contrast come before the diffusion at the picture's own size too: a grey of 100
// lightened to 200 has fewer black pixels, flattened to 128 by contrast 0 about half.
TEST(FloydSteinberg, BrightnessAndContrastComeFirst) {
  const auto black = [](int brightness, int contrast) {
    epd213::PictureOptions o = probe::options(0, 0, Dither::floyd_steinberg);
    o.brightness = brightness;
    o.contrast = contrast;
    int n = 0;
    for (const std::string &row : probe::rows(decode(uniform(16, 16, 100), o)))
      n += static_cast<int>(std::count(row.begin(), row.end(), '#'));
    return n;
  };
  EXPECT_EQ(black(0, 100), 157);   // about 1 - 100 / 255 of 256
  EXPECT_EQ(black(100, 100), 52);  // about 1 - 200 / 255
  EXPECT_EQ(black(0, 0), 128);
}

// The loaders' grey level: BT.601 weights rounded, composited on white.
TEST(GrayLevel, LuminanceRoundedAndCompositedOnWhite) {
  EXPECT_EQ(epd213::gray_level(0, 0, 0), 0);
  EXPECT_EQ(epd213::gray_level(255, 255, 255), 255);
  EXPECT_EQ(epd213::gray_level(1, 0, 0), 0);  // 0.299
  EXPECT_EQ(epd213::gray_level(0, 1, 0), 1);  // 0.587
  EXPECT_EQ(epd213::gray_level(0, 0, 4), 0);  // 0.456
  EXPECT_EQ(epd213::gray_level(0, 0, 5), 1);  // 0.570
  EXPECT_EQ(epd213::gray_level(255, 0, 0), 76);
  EXPECT_EQ(epd213::gray_level(0, 0, 0, 0), 255);    // transparent: white
  EXPECT_EQ(epd213::gray_level(0, 0, 0, 128), 127);  // 127.5 of white rounds down
  EXPECT_EQ(epd213::gray_level(0, 0, 0, 127), 128);
  EXPECT_EQ(epd213::gray_level(100, 255), 100);
  EXPECT_EQ(epd213::gray_level(100, 0), 255);
  // A row of each layout at its strides: RGB with a fourth byte of padding, grey + alpha.
  const std::uint8_t rgbx[] = {255, 0, 0, 9, 0, 0, 5, 9, 10, 20, 30, 9};
  std::uint8_t out[3] = {};
  epd213::gray_levels(rgbx, 3, 3, 4, 1, out);
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{76, 1, 18}));
  epd213::gray_levels(rgbx, 3, 4, 4, 1, out);
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{249, 246, 247}));
  epd213::gray_levels(rgbx, 2, 2, 6, 2, out);  // (255, alpha 0) and (0, alpha 10)
  EXPECT_EQ(std::vector<int>(out, out + 2), (std::vector<int>{255, 245}));
  // Rows of opaque RGB take a shorter way to the same levels.
  std::vector<std::uint8_t> rgb, want;
  for (int r = 0; r < 256; r += 3)
    for (int g = 1; g < 256; g += 5)
      for (int b = 2; b < 256; b += 7) {
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                               static_cast<std::uint8_t>(b)});
        want.push_back(epd213::gray_level(static_cast<std::uint8_t>(r),
                                          static_cast<std::uint8_t>(g),
                                          static_cast<std::uint8_t>(b)));
      }
  std::vector<std::uint8_t> got(want.size());
  epd213::gray_levels(rgb.data(), static_cast<int>(got.size()), 3, 3, 1, got.data());
  EXPECT_EQ(got, want);
  epd213::gray_levels(rgbx, 3, 1, 4, 1, out);
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{255, 0, 10}));
}

TEST(GrayLevel, PictureSizesAboveZeroAndWithinTheLimit) {
  const long long max = epd213::kMaxPicturePixels;
  const struct {
    long long width, height;
    epd213::Errc code;
  } cases[] = {
      {1, 1, epd213::Errc::ok},
      {0, 1, epd213::Errc::invalid_argument},
      {1, 0, epd213::Errc::invalid_argument},
      {-3, 5, epd213::Errc::invalid_argument},
      {4096, 4096, epd213::Errc::ok},
      {4097, 4096, epd213::Errc::picture_too_large},
      {max, 1, epd213::Errc::ok},
      {1, max + 1, epd213::Errc::picture_too_large},
      {max, max, epd213::Errc::picture_too_large},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    EXPECT_EQ(epd213::check_picture_size(c.width, c.height, "the frame").code(), c.code);
  }
  EXPECT_STREQ(epd213::check_picture_size(0, 7, "the frame").message(),
               "the frame of 0 x 7 pixels has no pixels");
  EXPECT_STREQ(epd213::check_picture_size(4097, 4096).message(),
               "the picture of 4097 x 4096 pixels is more than the 16777216 pixels a picture may "
               "have");
}

}  // namespace
