// JPEG pictures: every kind of JPEG gives the grey levels of its colours, EXIF orientations
// turn it upright, and bad input is refused with its cause, before any large allocation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "epd213/picture.h"
#include "jpeg_files.h"
#include "picture_internal.h"
#include "png_files.h"
#include "probe.h"

namespace {

using epd213::Dither;
using epd213::Errc;
using jpeg_files::Bytes;
using jpeg_files::Kind;
namespace fs = std::filesystem;

// The grey level of a uniform picture as the loader sees it: the number of thresholds 1 .. 256
// that leave its middle pixel white.
int level_of(const Bytes &file) {
  // White is expected while the level is at least t, so the count of white results is the level: a
  // level of 90 is white for t = 1 to 90 and black from 91 on. The range runs to 256 because at t
  // = 256 even a level of 255 is black, which keeps 254, 255 and an always-white pixel apart.
  int white = 0;
  for (int t = 1; t <= 256; ++t) {
    // A size of 0 x 0 keeps the picture's own size, and plain thresholding makes each pixel depend
    // on its own level alone, with no error spread from its neighbours.
    auto bitmap =
        epd213::decode_jpeg(file.data(), file.size(), probe::options(0, 0, Dither::threshold, t));
    if (!bitmap.ok()) {
      ADD_FAILURE() << bitmap.error().message();
      // ADD_FAILURE has already failed the test; returning here reports an undecodable file once
      // instead of 256 times.
      return -1;
    }
    white += !bitmap->black(bitmap->width / 2, bitmap->height / 2);
  }
  return white;
}

TEST(JpegKinds, GreyLevelIsTheLuminance) {
  const struct {
    const char *name;
    Kind kind;
    std::vector<std::uint8_t> colour;
    int level;
    bool adobe = true;
    bool ycck = false;
  } cases[] = {
      {"grey", Kind::gray, {90}, 90},
      {"YCbCr white", Kind::ycbcr, {255, 255, 255}, 255},
      {"YCbCr black", Kind::ycbcr, {0, 0, 0}, 0},
      {"YCbCr red", Kind::ycbcr, {255, 0, 0}, 76},     // 0.299 * 255
      {"YCbCr green", Kind::ycbcr, {0, 255, 0}, 150},  // 0.587 * 255
      {"RGB blue", Kind::rgb, {0, 0, 255}, 29},
      {"RGB grey", Kind::rgb, {120, 120, 120}, 120},
      {"CMYK no ink", Kind::cmyk, {255, 255, 255, 255}, 255},
      {"CMYK black ink", Kind::cmyk, {255, 255, 255, 0}, 0},
      {"CMYK half black", Kind::cmyk, {255, 255, 255, 128}, 128},
      {"CMYK cyan", Kind::cmyk, {0, 255, 255, 255}, 179},  // red gone: 0.587 + 0.114
      // Without Adobe's marker the samples are the inks themselves: 0 none, 255 full.
      {"plain CMYK no ink", Kind::cmyk, {0, 0, 0, 0}, 255, false},
      {"plain CMYK black ink", Kind::cmyk, {0, 0, 0, 255}, 0, false},
      {"plain CMYK yellow", Kind::cmyk, {0, 0, 255, 0}, 226, false},  // blue gone: 0.299 + 0.587
      {"plain CMYK magenta, half black", Kind::cmyk, {0, 255, 0, 128}, 52, false},  // 0.413 x 127
      {"YCCK cyan", Kind::cmyk, {0, 255, 255, 255}, 179, true, true},
      {"YCCK half black", Kind::cmyk, {255, 255, 255, 128}, 128, true, true},
  };
  for (const auto &c : cases) {
    for (bool progressive : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (progressive ? " progressive" : " baseline"));
      jpeg_files::Picture p = jpeg_files::uniform(16, 16, c.kind, c.colour);
      p.progressive = progressive;
      p.adobe = c.adobe;
      p.ycck = c.ycck;
      // CMYK is stored as it is, a uniform block exactly: its level is exact too.
      EXPECT_NEAR(level_of(jpeg_files::write(p)), c.level, c.kind == Kind::cmyk && !c.ycck ? 0 : 2);
    }
  }
}

TEST(JpegKinds, FittedLikeAPng) {
  const Bytes file = jpeg_files::write(jpeg_files::uniform(64, 32, Kind::gray, {0}));
  // Default options scale the picture into 250 x 122. The height limits it: 122 / 32 = 3.8125 is
  // less than 250 / 64, so the width becomes 64 * 3.8125 = 244 and 6 columns are left to share
  // between two margins.
  auto bitmap = epd213::decode_jpeg(file.data(), file.size());
  ASSERT_TRUE(bitmap.ok()) << bitmap.error().message();
  EXPECT_EQ(bitmap->width, 250);
  EXPECT_EQ(bitmap->height, 122);
  EXPECT_TRUE(bitmap->black(125, 61));
  EXPECT_FALSE(bitmap->black(0, 61)) << "244 x 122 centred: white margins of 3";
  EXPECT_TRUE(bitmap->black(3, 61));
}

// A 32 x 16 picture, black in its stored top left 8 x 8 block. Each orientation says where that
// block must be seen.
TEST(JpegOrientation, EveryExifOrientationTurnsThePictureUpright) {
  jpeg_files::Picture p = jpeg_files::uniform(32, 16, Kind::gray, {255});
  // The black area is exactly one 8 x 8 coding block, so each block of the file is uniform and
  // compression cannot blur the edge. That is what allows the test to demand no wrong pixel at
  // all.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) p.samples[static_cast<std::size_t>(y) * 32 + x] = 0;
  const struct {
    int orientation;
    int width, height;  // as shown
    // Top left corner of the block as shown. Orientation 6 turns the stored picture a quarter
    // clockwise, so its top left goes to the top right: x = 16 - 8 = 8, y = 0. Orientations 5 to 8
    // swap width and height; 0 is expected to look like 1.
    int block_x, block_y;
  } cases[] = {
      {0, 32, 16, 0, 0},  {1, 32, 16, 0, 0},  {2, 32, 16, 24, 0},
      {3, 32, 16, 24, 8}, {4, 32, 16, 0, 8},  {5, 16, 32, 0, 0},
      {6, 16, 32, 8, 0},  {7, 16, 32, 8, 24}, {8, 16, 32, 0, 24},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.orientation);
    p.orientation = c.orientation;
    const Bytes file = jpeg_files::write(p);
    auto bitmap =
        epd213::decode_jpeg(file.data(), file.size(), probe::options(0, 0, Dither::threshold));
    ASSERT_TRUE(bitmap.ok()) << bitmap.error().message();
    // The sizes must hold before the loops below, which read the bitmap up to the expected width
    // and height.
    ASSERT_EQ(bitmap->width, c.width);
    ASSERT_EQ(bitmap->height, c.height);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const bool in_block =
            x >= c.block_x && x < c.block_x + 8 && y >= c.block_y && y < c.block_y + 8;
        // Counts errors of both kinds, white pixels inside the block and black ones outside it.
        wrong += bitmap->black(x, y) != in_block;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// A cut-off fit of a turned photo cuts the upright picture: Fit::cover of every EXIF
// orientation is the upright picture scaled by 2 with 8 result pixels cut off each end of its
// long side, and Fit::none into a smaller box its middle, so two blocks of different corners
// land where the upright picture has them.
TEST(JpegOrientation, CoverCutsTheUprightPicture) {
  jpeg_files::Picture p = jpeg_files::uniform(32, 16, Kind::gray, {255});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      p.samples[static_cast<std::size_t>(y) * 32 + x] = 0;           // stored (0, 0)
      p.samples[static_cast<std::size_t>(y + 8) * 32 + x + 16] = 0;  // stored (16, 8)
    }
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    p.orientation = orientation;
    const Bytes file = jpeg_files::write(p);
    const auto upright =
        epd213::decode_jpeg(file.data(), file.size(), probe::options(0, 0, Dither::threshold));
    ASSERT_TRUE(upright.ok()) << upright.error().message();
    const bool turned = orientation >= 5;
    epd213::PictureOptions options =
        probe::options(turned ? 32 : 48, turned ? 48 : 32, Dither::threshold);
    options.fit = epd213::Fit::cover;
    const auto cover = epd213::decode_jpeg(file.data(), file.size(), options);
    ASSERT_TRUE(cover.ok()) << cover.error().message();
    int wrong = 0;
    for (int y = 0; y < cover->height; ++y)
      for (int x = 0; x < cover->width; ++x)
        wrong += cover->black(x, y) !=
                 upright->black((x + (turned ? 0 : 8)) / 2, (y + (turned ? 8 : 0)) / 2);
    EXPECT_EQ(wrong, 0);
    // Fit::none into a box smaller both ways, by odd numbers: cut on all four sides, one more
    // pixel right and below.
    options = probe::options(turned ? 11 : 21, turned ? 21 : 11, Dither::threshold);
    options.fit = epd213::Fit::none;
    const auto none = epd213::decode_jpeg(file.data(), file.size(), options);
    ASSERT_TRUE(none.ok()) << none.error().message();
    wrong = 0;
    for (int y = 0; y < none->height; ++y)
      for (int x = 0; x < none->width; ++x)
        wrong += none->black(x, y) != upright->black(x + (turned ? 2 : 5), y + (turned ? 5 : 2));
    EXPECT_EQ(wrong, 0);
  }
}

// A grey picture with detail in every 8 x 8 block, so that a decode at another scale or a wrong
// turn shows.
jpeg_files::Picture detailed(int width, int height, int orientation) {
  jpeg_files::Picture p = jpeg_files::uniform(width, height, Kind::gray, {0});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.samples[static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint8_t>((x * 37 + y * 91 + x * y * 13) % 251);
  p.orientation = orientation;
  return p;
}

epd213::PictureOptions box(int width, int height) {
  return probe::options(width, height, Dither::floyd_steinberg);
}

// The decode keeps the fewest eighths of each side whose size still covers the fitted one (the
// stored picture's sides, turned for orientations 5 .. 8), never fewer than 1/8, and the whole
// picture where the fit enlarges it or keeps it 1:1.
TEST(JpegScaledDecode, TheFewestEighthsThatStillCoverTheFit) {
  const struct {
    const char *name;
    int width, height, orientation;  // stored
    int box_width, box_height;
    int decoded_width, decoded_height;
  } cases[] = {
      {"exactly 2x", 200, 100, 1, 100, 50, 100, 50},               // 4/8
      {"just under 2x", 198, 99, 1, 100, 50, 124, 62},             // 99 < 100: 5/8
      {"2x, rounded up to cover", 199, 100, 1, 100, 50, 100, 50},  // ceil(99.5) = 100
      {"exactly 8x", 800, 400, 1, 100, 50, 100, 50},               // 1/8
      {"just under 8x", 792, 396, 1, 100, 50, 198, 99},            // 99 < 100: 2/8
      {"16x: 1/8 at most", 1600, 800, 1, 100, 50, 200, 100},
      {"the height limits", 400, 400, 1, 100, 50, 50, 50},         // fitted 50 x 50: 1/8
      {"just over the box: whole", 112, 56, 1, 100, 50, 112, 56},  // 7/8 gives 98 x 49
      {"the box's size: 1:1", 100, 50, 1, 100, 50, 100, 50},
      {"enlarged: whole", 40, 20, 1, 100, 50, 40, 20},
      {"own size: whole", 800, 400, 1, 0, 0, 800, 400},
      {"turned: the stored sides", 100, 200, 6, 100, 50, 50, 100},  // upright 200 x 100: 4/8
      {"turned, just under 2x", 99, 198, 8, 100, 50, 62, 124},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = jpeg_files::write(detailed(c.width, c.height, c.orientation));
    auto gray = epd213::picture_internal::decode_jpeg_gray(
        file.data(), file.size(), box(c.box_width, c.box_height), "the JPEG data");
    ASSERT_TRUE(gray.ok()) << gray.error().message();
    EXPECT_EQ(gray->width, c.decoded_width);
    EXPECT_EQ(gray->height, c.decoded_height);
    const bool turned = c.orientation >= 5;
    EXPECT_EQ(gray->upright_width(*gray), turned ? c.height : c.width);
    EXPECT_EQ(gray->upright_height(*gray), turned ? c.width : c.height);
    auto bitmap = epd213::decode_jpeg(file.data(), file.size(), box(c.box_width, c.box_height));
    ASSERT_TRUE(bitmap.ok());
    EXPECT_EQ(bitmap->width, c.box_width > 0 ? c.box_width : c.width);
  }
}

// Where the stored pixel (x, y) of a width x height picture is seen, upright.
std::pair<int, int> upright_at(int orientation, int x, int y, int width, int height) {
  switch (orientation) {
    case 2: return {width - 1 - x, y};
    case 3: return {width - 1 - x, height - 1 - y};
    case 4: return {x, height - 1 - y};
    case 5: return {y, x};
    case 6: return {height - 1 - y, x};
    case 7: return {height - 1 - y, width - 1 - x};
    case 8: return {y, width - 1 - x};
    default: return {x, y};
  }
}

// Every orientation, decoded whole or scaled: the result is the fit and dither of the decoded
// levels turned upright, as a PNG of those levels gives it. Decoded whole, that is the picture
// as it was fitted before the decoder could scale.
TEST(JpegScaledDecode, EveryOrientationIsTheFitOfTheDecodedLevelsTurnedUpright) {
  const struct {
    int box_width, box_height;  // for the upright 64 x 48 picture
    int eighths;                // the decode's
  } boxes[] = {
      {250, 122, 8},  // enlarged
      {60, 45, 8},    // 7/8 would give 56 x 42
      {32, 24, 4},    // exactly 2x
      {8, 6, 1},      // exactly 8x
      {0, 0, 8},      // own size
  };
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const bool turned = orientation >= 5;
    const int width = turned ? 48 : 64, height = turned ? 64 : 48;  // stored
    const Bytes file = jpeg_files::write(detailed(width, height, orientation));
    for (const auto &b : boxes) {
      SCOPED_TRACE(testing::Message() << "orientation " << orientation << ", box " << b.box_width
                                      << " x " << b.box_height);
      auto gray = epd213::picture_internal::decode_jpeg_gray(
          file.data(), file.size(), box(b.box_width, b.box_height), "the JPEG data");
      ASSERT_TRUE(gray.ok()) << gray.error().message();
      ASSERT_EQ(gray->width, width * b.eighths / 8);
      ASSERT_EQ(gray->height, height * b.eighths / 8);
      EXPECT_EQ(gray->orientation, orientation);
      const int w = gray->width, h = gray->height;
      const int shown_width = turned ? h : w;
      std::vector<unsigned> upright(gray->levels.size());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const auto [ux, uy] = upright_at(orientation, x, y, w, h);
          upright[static_cast<std::size_t>(uy) * shown_width + ux] =
              gray->levels[static_cast<std::size_t>(y) * w + x];
        }
      const Bytes png = png_files::gray8(shown_width, turned ? w : h, upright);
      for (Dither dither : {Dither::floyd_steinberg, Dither::threshold}) {
        epd213::PictureOptions options = box(b.box_width, b.box_height);
        options.dither = dither;
        auto expected = epd213::decode_png(png.data(), png.size(), options);
        auto bitmap = epd213::decode_jpeg(file.data(), file.size(), options);
        ASSERT_TRUE(expected.ok() && bitmap.ok());
        EXPECT_EQ(probe::rows(*bitmap), probe::rows(*expected));
      }
    }
  }
}

// EXIF as cameras and editors write it: the byte order either way, the orientation among other
// tags; anything malformed or out of range leaves the picture as stored. Only the APP1 that
// holds EXIF counts (XMP is an APP1 too).
TEST(JpegOrientation, TheExifDataIsReadWhereverItIsAndMalformedIsIgnored) {
  // "Exif\0\0", a TIFF header in `order` ("II" or "MM") pointing at IFD0 at 8, its entries.
  const auto exif = [](const char *order, const std::vector<std::array<unsigned, 4>> &entries,
                       unsigned magic = 42, unsigned ifd = 8) {
    const bool big = order[0] == 'M';
    Bytes b = {'E', 'x', 'i', 'f', 0, 0, std::uint8_t(order[0]), std::uint8_t(order[1])};
    const auto put16 = [&](unsigned v) {
      b.push_back(std::uint8_t(big ? v >> 8 : v));
      b.push_back(std::uint8_t(big ? v : v >> 8));
    };
    const auto put32 = [&](unsigned v) {
      if (big) {
        put16(v >> 16);
        put16(v & 0xFFFF);
      } else {
        put16(v & 0xFFFF);
        put16(v >> 16);
      }
    };
    put16(magic);
    put32(ifd);
    put16(static_cast<unsigned>(entries.size()));
    for (const auto &[tag, type, count, value] : entries) {
      put16(tag);
      put16(type);
      put32(count);
      put16(value);  // a SHORT's value sits in the first two bytes of the field
      put16(0);
    }
    put32(0);  // no next IFD
    return b;
  };
  const std::vector<std::uint8_t> xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.',
                                         'a', 'd', 'o', 'b', 'e', '.', 'c', 'o', 'm', 0};
  const struct {
    const char *name;
    std::vector<Bytes> app1;
    bool turned;  // orientation 6 applied: 16 x 32
  } cases[] = {
      {"little-endian", {exif("II", {{0x0112, 3, 1, 6}})}, true},
      {"big-endian", {exif("MM", {{0x0112, 3, 1, 6}})}, true},
      {"after other tags",
       {exif("MM", {{0x010F, 2, 4, 0}, {0x0110, 2, 4, 0}, {0x0112, 3, 1, 6}})},
       true},
      {"after an XMP APP1", {xmp, exif("II", {{0x0112, 3, 1, 6}})}, true},
      {"only the first EXIF counts",
       {exif("II", {{0x0112, 3, 1, 1}}), exif("II", {{0x0112, 3, 1, 6}})},
       false},
      {"no orientation tag", {exif("II", {{0x010F, 2, 4, 0}})}, false},
      {"not a SHORT", {exif("II", {{0x0112, 4, 1, 6}})}, false},
      {"orientation 0", {exif("II", {{0x0112, 3, 1, 0}})}, false},
      {"orientation 9", {exif("II", {{0x0112, 3, 1, 9}})}, false},
      {"not 42", {exif("II", {{0x0112, 3, 1, 6}}, 43)}, false},
      {"unknown byte order", {exif("IM", {{0x0112, 3, 1, 6}})}, false},
      {"IFD past the end", {exif("II", {{0x0112, 3, 1, 6}}, 42, 200)}, false},
      {"not EXIF", {xmp}, false},
  };
  jpeg_files::Picture p = jpeg_files::uniform(32, 16, Kind::gray, {255});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) p.samples[static_cast<std::size_t>(y) * 32 + x] = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    p.app1 = c.app1;
    const Bytes file = jpeg_files::write(p);
    auto bitmap =
        epd213::decode_jpeg(file.data(), file.size(), probe::options(0, 0, Dither::threshold));
    ASSERT_TRUE(bitmap.ok()) << bitmap.error().message();
    EXPECT_EQ(bitmap->width, c.turned ? 16 : 32);
    // Turned by 90 degrees clockwise the stored top left block lands at the top right.
    EXPECT_TRUE(bitmap->black(c.turned ? 8 : 0, 0));
    EXPECT_FALSE(bitmap->black(c.turned ? 7 : 8, 0));
  }
  // The payload may end right after the last entry, without the next IFD's offset.
  {
    Bytes payload = exif("MM", {{0x0112, 3, 1, 6}});
    payload.resize(payload.size() - 4);
    p.app1 = {payload};
    const Bytes file = jpeg_files::write(p);
    auto bitmap = epd213::decode_jpeg(file.data(), file.size());
    ASSERT_TRUE(bitmap.ok()) << bitmap.error().message();
    EXPECT_EQ(bitmap->height, 122) << "fitted";
    auto own =
        epd213::decode_jpeg(file.data(), file.size(), probe::options(0, 0, Dither::threshold));
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own->width, 16);
  }
  // An IFD cut short in its entries: ignored, however the payload ends.
  for (std::size_t cut = 1; cut <= 12; ++cut) {
    SCOPED_TRACE(cut);
    Bytes payload = exif("II", {{0x0112, 3, 1, 6}});
    payload.resize(payload.size() - 4 - cut);  // without the next-IFD field and `cut` bytes
    p.app1 = {payload};
    const Bytes file = jpeg_files::write(p);
    auto bitmap = epd213::decode_jpeg(file.data(), file.size());
    ASSERT_TRUE(bitmap.ok()) << bitmap.error().message();
  }
}

// A 64 x 48 picture with varied samples. A uniform one would compress to very little data, while
// the tests that cut or corrupt this file need enough picture data to hit. The cast keeps the low
// 8 bits: sample 1 becomes 100 ^ 37 = 65.
Bytes good_jpeg() {
  jpeg_files::Picture p = jpeg_files::uniform(64, 48, Kind::ycbcr, {200, 100, 50});
  for (std::size_t i = 0; i < p.samples.size(); ++i)
    p.samples[i] = static_cast<std::uint8_t>(p.samples[i] ^ (i * 37));
  p.quality = 90;
  return jpeg_files::write(p);
}

// Changes only the size the frame header claims; the coded data stays that of 64 x 48. A huge
// claim thus comes in a small file. Both values must fit 16 bits.
Bytes with_size(unsigned width, unsigned height) {
  Bytes file = good_jpeg();
  // The frame header stores the height before the width, each with its high byte first: 4097 is
  // written as 0x10, 0x01.
  const std::size_t at = jpeg_files::frame_size_at(file);
  file[at] = static_cast<std::uint8_t>(height >> 8);
  file[at + 1] = static_cast<std::uint8_t>(height);
  file[at + 2] = static_cast<std::uint8_t>(width >> 8);
  file[at + 3] = static_cast<std::uint8_t>(width);
  return file;
}

struct Bad {
  const char *name;
  Bytes file;
  Errc code;
  const char *message;  // after "cannot read the JPEG data: "
};

std::vector<Bad> bad_files() {
  Bytes cut = good_jpeg();
  cut.resize(cut.size() * 2 / 3);
  Bytes header_cut = good_jpeg();
  header_cut.resize(40);
  Bytes no_image = {0xFF, 0xD8, 0xFF, 0xD9};
  return {
      {"empty", {}, Errc::not_jpeg, "the file is empty"},
      {"a PNG", png_files::gray8(2, 2, {0, 0, 0, 0}), Errc::not_jpeg, "not a JPEG file"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, Errc::not_jpeg, "not a JPEG file"},
      {"one byte of the start marker", {0xFF}, Errc::bad_jpeg, "the JPEG file is truncated"},
      {"a wrong second byte", {0xFF, 0xD9, 0xFF, 0xD9}, Errc::not_jpeg, "not a JPEG file"},
      {"only the start marker", {0xFF, 0xD8}, Errc::bad_jpeg, "the JPEG file is truncated"},
      {"three bytes", {0xFF, 0xD8, 0xFF}, Errc::bad_jpeg, "the JPEG file is truncated"},
      {"cut in the header", header_cut, Errc::bad_jpeg, "the JPEG file is truncated"},
      {"cut in the picture data", cut, Errc::bad_jpeg, "the JPEG file is truncated"},
      {"no picture", no_image, Errc::bad_jpeg,
       "damaged JPEG data (JPEG datastream contains no image)"},
      {"65535 x 65535", with_size(65535, 65535), Errc::picture_too_large,
       "65535 x 65535 pixels is more than the 16777216 a picture may have"},
      {"4097 x 4096", with_size(4097, 4096), Errc::picture_too_large,
       "4097 x 4096 pixels is more than the 16777216 a picture may have"},
      // 16777217 pixels, one more than the limit; the limit itself passes the check, and the
      // picture's data is then too short for it.
      {"24929 x 673", with_size(24929, 673), Errc::picture_too_large,
       "24929 x 673 pixels is more than the 16777216 a picture may have"},
      {"4096 x 4096", with_size(4096, 4096), Errc::bad_jpeg,
       "damaged JPEG data (Corrupt JPEG data: premature end of data segment)"},
      {"0 x 48", with_size(0, 48), Errc::bad_jpeg,
       "damaged JPEG data (Empty JPEG image (DNL not supported))"},
  };
}

TEST(JpegBadInput, RefusedWithTheCause) {
  for (const Bad &bad : bad_files()) {
    SCOPED_TRACE(bad.name);
    auto bitmap = epd213::decode_jpeg(bad.file.data(), bad.file.size());
    // Stops here on an accepted file, because the checks below read its error.
    ASSERT_FALSE(bitmap.ok());
    EXPECT_EQ(bitmap.error().code(), bad.code);
    EXPECT_EQ(std::string(bitmap.error().message()),
              std::string("cannot read the JPEG data: ") + bad.message);
  }
}

// Every scan is a pass over the whole picture: a file of thousands of small scans would take
// minutes. A grey picture's 128 scans decode, a YCbCr picture's 380 are refused.
TEST(JpegBadInput, TooManyScansAreRefused) {
  for (Kind kind : {Kind::gray, Kind::ycbcr}) {
    jpeg_files::Picture p = jpeg_files::uniform(
        16, 16, kind, std::vector<std::uint8_t>(jpeg_files::components(kind), 100));
    // The two counts lie on either side of the limit of 256 scans, so the grey picture also guards
    // against a limit set too low.
    p.many_scans = true;
    const Bytes file = jpeg_files::write(p);
    auto bitmap = epd213::decode_jpeg(file.data(), file.size());
    if (kind == Kind::gray) {
      EXPECT_TRUE(bitmap.ok()) << bitmap.error().message();
    } else {
      ASSERT_FALSE(bitmap.ok());
      EXPECT_EQ(bitmap.error().code(), Errc::bad_jpeg);
      EXPECT_STREQ(bitmap.error().message(),
                   "cannot read the JPEG data: the JPEG file has more than 256 scans");
    }
  }
}

// The limit exactly: 256 scans decode, 257 are refused.
TEST(JpegBadInput, TheScanLimitExactly) {
  for (const int scans : {64, 256, 257}) {
    SCOPED_TRACE(scans);
    jpeg_files::Picture p = jpeg_files::uniform(16, 16, Kind::gray, {100});
    p.scans = scans;
    const Bytes file = jpeg_files::write(p);
    auto bitmap = epd213::decode_jpeg(file.data(), file.size());
    if (scans <= 256) {
      EXPECT_TRUE(bitmap.ok()) << bitmap.error().message();
    } else {
      ASSERT_FALSE(bitmap.ok());
      EXPECT_STREQ(bitmap.error().message(),
                   "cannot read the JPEG data: the JPEG file has more than 256 scans");
    }
  }
}

TEST(JpegBadInput, CorruptDataIsRefusedNotShownGrey) {
  Bytes corrupt = good_jpeg();
  // XOR with a non-zero value changes each of the 40 bytes, whatever it held. Starting at the
  // middle keeps the headers intact.
  for (std::size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 40; ++i) corrupt[i] ^= 0x5A;
  auto bitmap = epd213::decode_jpeg(corrupt.data(), corrupt.size());
  ASSERT_FALSE(bitmap.ok());
  EXPECT_EQ(bitmap.error().code(), Errc::bad_jpeg);
  // Only the prefix is checked, since the cause depends on where the decoder trips; rfind with
  // position 0 matches at the start alone.
  EXPECT_EQ(std::string(bitmap.error().message()).rfind("cannot read the JPEG data: ", 0), 0u);
}

TEST(JpegFiles, LoadPictureTellsTheFormatByItsFirstBytes) {
  // The process id keeps test processes running at the same time out of each other's files.
  const fs::path dir =
      fs::path(EPD213_TEST_OUT) / "picture_load" / ("jpeg" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto put = [&](const char *name, const Bytes &bytes) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before its path is handed out.
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return (dir / name).string();
  };
  const std::string jpeg = put("photo.png", good_jpeg());  // the name does not matter
  const std::string png = put("screen.jpg", png_files::gray8(2, 2, {0, 255, 255, 0}));
  const std::string text = put("notes.txt", {'h', 'i'});
  EXPECT_TRUE(epd213::load_picture(jpeg.c_str()).ok());
  EXPECT_TRUE(epd213::load_jpeg(jpeg.c_str()).ok());
  EXPECT_TRUE(epd213::load_picture(png.c_str()).ok());
  auto neither = epd213::load_picture(text.c_str());
  EXPECT_EQ(neither.error().code(), Errc::not_picture);
  EXPECT_EQ(std::string(neither.error().message()),
            "cannot read '" + text + "': neither a PNG nor a JPEG file");
  auto missing = epd213::load_jpeg((dir / "missing.jpg").c_str());
  EXPECT_EQ(missing.error().code(), Errc::file_not_found);
  // Here the caller's name for the source stands in the message without the quotes that a file
  // path gets.
  auto as_stdin = epd213::decode_picture(nullptr, 0, {}, "standard input");
  EXPECT_EQ(std::string(as_stdin.error().message()),
            "cannot read standard input: the file is empty");
  // The checks above are all non-fatal, so the directory is removed even after one of them fails.
  fs::remove_all(dir);
}

}  // namespace
