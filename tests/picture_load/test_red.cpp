// Pictures in black, white and red for the tri-colour panels: the redness rule at its boundary,
// red never black too, the rest as the 1-bit loaders make it, and PNG, JPEG and RGB pixels
// through it alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "epd213/picture.h"
#include "jpeg_files.h"
#include "png_files.h"

namespace {

using epd213::Dither;
using epd213::PictureOptions;
using epd213::RedBitmap;
using epd213::RgbPixels;

struct Rgb {
  unsigned r, g, b;
};

RgbPixels row_of(const std::vector<Rgb> &colours) {
  RgbPixels p;
  p.width = static_cast<int>(colours.size());
  p.height = 1;
  for (const Rgb &c : colours)
    p.rgb.insert(p.rgb.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                               static_cast<std::uint8_t>(c.b)});
  return p;
}

PictureOptions own_size(Dither dither = Dither::threshold) {
  PictureOptions o;
  o.fit_width = o.fit_height = 0;
  o.dither = dither;
  return o;
}

// "k" black, "w" white, "r" red, pixel by pixel along row 0.
std::string colours(const RedBitmap &p) {
  std::string out;
  for (int x = 0; x < p.black.width; ++x) {
    EXPECT_FALSE(p.black.black(x, 0) && p.red.black(x, 0)) << x;
    out += p.red.black(x, 0) ? 'r' : p.black.black(x, 0) ? 'k' : 'w';
  }
  return out;
}

TEST(RedPictures, RedFromARednessOf128OnAtTheDefaultThreshold) {
  const std::vector<Rgb> row = {
      {255, 0, 0},                                        // pure red: redness 255
      {128, 0, 0},                                        // dark red: 128, red
      {127, 0, 0},                                        // 127: not red, and dark, so black
      {255, 128, 128},                                    // pink: 127, not red, light: white
      {255, 127, 127},                                    // 128: red
      {0, 0, 0},       {255, 255, 255}, {200, 200, 200},  // grey: no redness
      {255, 0, 255},                                      // magenta: red does not exceed blue
      {255, 200, 0},                                      // orange: redness 55, light: white
  };
  const auto got = epd213::from_rgb(row_of(row), own_size());
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(colours(*got), "rrkwrkwwkw");

  // The threshold moves the boundary for redness as for grey: at 100 a redness of 156 is red
  // (grey level 99), 155 is not.
  PictureOptions low = own_size();
  low.threshold = 100;
  const auto shifted = epd213::from_rgb(row_of({{156, 0, 0}, {155, 0, 0}}), low);
  ASSERT_TRUE(shifted.ok());
  EXPECT_EQ(colours(*shifted), "rk");
}

// A red area dithered: mid red becomes about half red dots, the rest white (a light pink
// half red, half white); brightness and contrast change the grey, never the red.
TEST(RedPictures, DitheringSpreadsRedAndLeavesTheRestToTheGreyLevels) {
  RgbPixels pink;
  pink.width = 64;
  pink.height = 64;
  for (int i = 0; i < 64 * 64; ++i) pink.rgb.insert(pink.rgb.end(), {255, 128, 128});
  for (const Dither d : {Dither::floyd_steinberg, Dither::atkinson, Dither::ordered}) {
    SCOPED_TRACE(static_cast<int>(d));
    PictureOptions o = own_size(d);
    const auto got = epd213::from_rgb(pink, o);
    ASSERT_TRUE(got.ok());
    int red = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        red += got->red.black(x, y);
        EXPECT_FALSE(got->red.black(x, y) && got->black.black(x, y));
      }
    // Redness 127: half the pixels red, within what the dithering's edges leave.
    EXPECT_NEAR(red, 64 * 64 / 2.0, 64 * 64 / 10.0);
    o.brightness = -255;  // every grey level black: red stays where it was, the rest is black
    const auto dark = epd213::from_rgb(pink, o);
    ASSERT_TRUE(dark.ok());
    int dark_red = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        dark_red += dark->red.black(x, y);
        EXPECT_NE(dark->red.black(x, y), dark->black.black(x, y)) << x << "," << y;
      }
    EXPECT_EQ(dark_red, red);
  }
}

// The same row of colours as a PNG (RGB, and RGBA with a transparent red over white), a JPEG
// and RGB pixels; fitted into a box like the 1-bit loaders.
TEST(RedPictures, PngJpegAndPixelsAlike) {
  png_files::Picture png;
  png.width = 4;
  png.height = 1;
  png.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  png.samples = {255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0};
  const png_files::Bytes file = png_files::write(png);
  const auto decoded = epd213::decode_picture_red(file.data(), file.size(), own_size());
  ASSERT_TRUE(decoded.ok()) << decoded.error().message();
  EXPECT_EQ(colours(*decoded), "rkww");  // the last one red but fully transparent: white

  // A JPEG of solid blocks, 16 x 8 each, so compression keeps each colour.
  jpeg_files::Picture jpeg;
  jpeg.width = 48;
  jpeg.height = 8;
  jpeg.kind = jpeg_files::Kind::rgb;
  const Rgb blocks[3] = {{255, 0, 0}, {0, 0, 0}, {255, 255, 255}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 48; ++x) {
      const Rgb &c = blocks[x / 16];
      jpeg.samples.insert(jpeg.samples.end(),
                          {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                           static_cast<std::uint8_t>(c.b)});
    }
  const png_files::Bytes jpg = jpeg_files::write(jpeg);
  PictureOptions fit = own_size();
  fit.fit_width = 3;  // a pixel for each block
  fit.fit_height = 1;
  const auto from_jpeg = epd213::decode_picture_red(jpg.data(), jpg.size(), fit);
  ASSERT_TRUE(from_jpeg.ok()) << from_jpeg.error().message();
  EXPECT_EQ(colours(*from_jpeg), "rkw");

  // Grey pictures have no red, and keep what the 1-bit loader makes of them.
  const png_files::Bytes grey = png_files::gray8(3, 1, {0, 128, 255});
  const auto plain = epd213::decode_picture_red(grey.data(), grey.size(), own_size());
  const auto bits = epd213::decode_picture(grey.data(), grey.size(), own_size());
  ASSERT_TRUE(plain.ok() && bits.ok());
  EXPECT_EQ(colours(*plain), "kww");
  EXPECT_EQ(plain->black.bits, bits->bits);
}

TEST(RedPictures, BadPixelsAndOptionsAreRefused) {
  RgbPixels short_one = row_of({{1, 2, 3}, {4, 5, 6}});
  short_one.rgb.pop_back();
  EXPECT_EQ(epd213::from_rgb(short_one).error().code(), epd213::Errc::invalid_argument);
  PictureOptions bad;
  bad.threshold = 257;
  EXPECT_EQ(epd213::from_rgb(row_of({{1, 2, 3}}), bad).error().code(),
            epd213::Errc::invalid_argument);
  const std::uint8_t text[] = {'h', 'i'};
  EXPECT_EQ(epd213::decode_picture_red(text, 2).error().code(), epd213::Errc::not_picture);
  EXPECT_EQ(epd213::load_picture_red("/nonexistent.png").error().code(),
            epd213::Errc::file_not_found);
}

}  // namespace
