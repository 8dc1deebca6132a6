// Golden images for tests: a 1-bit picture compared exactly with a reference PNG.
//
//   EXPECT_TRUE(golden::matches(picture, golden::source_path("tests/sim/golden/frame.png")));
//
// The reference is a 1:1 black/white PNG (grey 0 = black, 255 = white). The comparison fails
// when the reference is missing, differs in size or in any pixel; then the actual picture is
// written beside it as NAME.actual.png to look at (and to copy over the reference once it is
// right). With EPD213_UPDATE_GOLDEN=1 in the environment the reference is (re)written from the
// actual picture instead and the check passes. Needs libpng (PNG::PNG); the simulated board
// library epdsim brings it along.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "epdsim/png.h"

namespace golden {

// A 1-bit picture, row by row, one value a pixel: 0 black, anything else white.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> white;
};

#ifdef EPD213_SOURCE_DIR
inline std::string source_path(const std::string &relative) {
  return std::string(EPD213_SOURCE_DIR) + "/" + relative;
}
#endif

// Writes `picture` as an 8-bit grey PNG of 0 and 255.
inline bool write_png(const std::string &path, const Picture &picture) {
  epdsim::Image grey;
  grey.width = picture.width;
  grey.height = picture.height;
  grey.pixels.resize(picture.white.size());
  for (size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = picture.white[i] ? 255 : 0;
  return epdsim::write_png(path, grey).ok();
}

// How read_png returns a picture's pixels: one grey value a pixel, or three (red, green, blue).
enum class Samples { grey, rgb };

// The tests' one PNG reader: any PNG, converted by libpng to the samples asked for, row after
// row; false when it cannot be read.
inline bool read_png(const std::string &path, int &width, int &height,
                     std::vector<uint8_t> &samples, Samples as = Samples::grey) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = as == Samples::rgb ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  samples.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, samples.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  width = static_cast<int>(png.width);
  height = static_cast<int>(png.height);
  return true;
}

inline ::testing::AssertionResult matches(const Picture &actual, const std::string &reference) {
  const std::string actual_path = reference.substr(0, reference.rfind(".png")) + ".actual.png";
  const char *update = std::getenv("EPD213_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    if (!write_png(reference, actual))
      return ::testing::AssertionFailure() << "cannot write the reference " << reference;
    std::remove(actual_path.c_str());
    return ::testing::AssertionSuccess() << "reference written: " << reference;
  }
  auto fail = [&](const std::string &why) {
    const bool saved = write_png(actual_path, actual);
    return ::testing::AssertionFailure()
           << why << "; actual picture " << (saved ? "written to " : "could not be written to ")
           << actual_path << " (EPD213_UPDATE_GOLDEN=1 rewrites the reference)";
  };
  int width = 0;
  int height = 0;
  std::vector<uint8_t> grey;
  if (!read_png(reference, width, height, grey)) return fail("no readable reference " + reference);
  if (width != actual.width || height != actual.height)
    return fail("size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
                " differs from the reference's " + std::to_string(width) + "x" +
                std::to_string(height));
  size_t differing = 0;
  int first_x = -1;
  int first_y = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      const uint8_t want = actual.white[i] ? 255 : 0;
      if (grey[i] != want) {
        if (differing++ == 0) {
          first_x = x;
          first_y = y;
        }
      }
    }
  if (differing)
    return fail(std::to_string(differing) + " pixels differ from " + reference +
                ", the first at (" + std::to_string(first_x) + ", " + std::to_string(first_y) +
                ")");
  std::remove(actual_path.c_str());
  return ::testing::AssertionSuccess();
}

}  // namespace golden
