// Bad input gives an error value naming the file and the cause, never a crash, and nothing on
// standard error; damaged files are made here from a good one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "epd213/picture.h"
#include "png_files.h"
#include "probe.h"

namespace {

using png_files::Bytes;
namespace fs = std::filesystem;

// A 16 x 8 grey picture with a text chunk before the image data.
Bytes good_file() {
  // The levels run through all pixels in order, 7 apart, wrapping at 256: pixel 36 is 252, pixel
  // 37 is 259 % 256 = 3. As 7 is odd, no level comes twice among the 128 pixels, so the picture
  // has both dark and light parts at a middle threshold.
  std::vector<unsigned> levels;
  levels.reserve(16 * 8);
  for (int i = 0; i < 16 * 8; ++i) levels.push_back(static_cast<unsigned>(i * 7 % 256));
  Bytes file = png_files::gray8(16, 8, levels);
  // Found before the insertion, so only the offset is used, and only for the insertion: afterwards
  // the IDAT chunk lies further back and this value is out of date.
  const png_files::Chunk idat = png_files::find(file, "IDAT");
  // A keyword, a zero byte and the text, as tEXt requires. The 9 data bytes make a chunk of 21, so
  // the file runs: signature 0 to 8, IHDR to 33, tEXt to 54, then IDAT and a 12-byte IEND. The
  // sizes cut off in the cases below rest on this layout.
  const Bytes text = png_files::make_chunk("tEXt", {'K', 'e', 'y', 0, 'v', 'a', 'l', 'u', 'e'});
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(idat.offset), text.begin(), text.end());
  return file;
}

// Keeps the first `size` bytes. `size` must be less than the file's length, since resize would
// otherwise add zeros instead of cutting.
Bytes truncated(std::size_t size) {
  Bytes file = good_file();
  file.resize(size);
  return file;
}

// Drops the last `count` bytes. Counting from the end keeps the cases independent of how well zlib
// packs the image data; `count` must not exceed the file's length, as the subtraction is unsigned.
Bytes cut_from_end(std::size_t count) {
  Bytes file = good_file();
  file.resize(file.size() - count);
  return file;
}

// Changes the lowest bit of the last CRC byte and leaves the chunk's data as it was, so the
// checksum is the one thing that can be found wrong.
Bytes flipped_crc(const std::string &type) {
  Bytes file = good_file();
  file[png_files::find(file, type).crc() + 3] ^= 0x01;
  return file;
}

// IHDR rewritten with a correct CRC.
Bytes header(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth = 8,
             std::uint8_t color_type = 0) {
  Bytes file = good_file();
  // The chunk found here stays valid through the edits below, because they change bytes in place
  // and move nothing.
  const png_files::Chunk ihdr = png_files::find(file, "IHDR");
  // IHDR data starts with the width and height, four bytes each with the high byte first, then one
  // byte each for bit depth and colour type: offsets 0, 4, 8 and 9. The image data stays that of
  // the 16 x 8 picture, whatever size is claimed.
  png_files::put_be32(file, ihdr.data(), width);
  png_files::put_be32(file, ihdr.data() + 4, height);
  file[ihdr.data() + 8] = bit_depth;
  file[ihdr.data() + 9] = color_type;
  // Without this the decoder would stop at a CRC error and never judge the new values.
  png_files::fix_crc(file, ihdr);
  return file;
}

// The compressed image data damaged, with a CRC that matches it.
Bytes corrupt_image_data() {
  Bytes file = good_file();
  const png_files::Chunk idat = png_files::find(file, "IDAT");
  // Starts after the two-byte zlib header, so decompression begins normally and fails in the data
  // behind it. The loop ends before the chunk's CRC, which is then recomputed over the damaged
  // bytes.
  for (std::size_t i = idat.data() + 2; i < idat.crc(); ++i) file[i] ^= 0x5a;
  png_files::fix_crc(file, idat);
  return file;
}

// Takes out the whole chunk: length, type, data and CRC. The type must be present, since find
// answers a missing one with an empty chunk at offset 0, and the first 12 bytes of the file would
// go instead.
Bytes without(const std::string &type) {
  Bytes file = good_file();
  const png_files::Chunk c = png_files::find(file, type);
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(c.offset),
             file.begin() + static_cast<std::ptrdiff_t>(c.end()));
  return file;
}

Bytes idat_claiming(std::uint32_t length) {
  Bytes file = good_file();
  // Only the length field changes. The CRC covers type and data but not the length, so there is no
  // checksum to fix, and the chunk's claimed end simply lies past the end of the file.
  png_files::put_be32(file, png_files::find(file, "IDAT").offset, length);
  return file;
}

// One damaged file and the error it must give, used by both the memory and the file test.
struct Case {
  // Becomes part of the test's name and the name of the file on disk, so it must be unique and
  // made of letters, digits and underscores.
  std::string name;
  // A function rather than the bytes themselves, so that each file is built inside the test that
  // uses it and not while the tests are being registered.
  std::function<Bytes()> bytes;
  epd213::Errc code;
  std::string cause;  // part of the message after the file's name
};

// The order of the decoder's checks shows in the expected codes. A wrong signature byte is
// not_png, but five right ones are a truncated PNG. A width of 0x7fffffff is legal in PNG and so
// too large, while 0x80000000 is past the format's 31-bit limit and so bad data. RGB allows only 8
// or 16 bits, which makes 4 bits bad data too.
std::vector<Case> cases() {
  using E = epd213::Errc;
  // Sizes worth knowing: 20 bytes end inside IHDR, just after the width. Cutting 12 removes
  // exactly IEND; cutting 30 also takes the CRC of IDAT and the 14 bytes before it. The pixel
  // limit is 4096 x 4096 = 16777216, and 24929 x 673 = 16777217 is the nearest step over it while
  // staying under the width limit of 65536.
  return {
      {"empty", [] { return Bytes{}; }, E::not_png, "the file is empty"},
      {"text", [] { return Bytes{'h', 'e', 'l', 'l', 'o', '\n'}; }, E::not_png, "not a PNG file"},
      {"jpeg", [] { return Bytes{0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 'J', 'F', 'I', 'F', 0}; },
       E::not_png, "not a PNG file"},
      {"one_byte_off_signature",
       [] {
         Bytes f = good_file();
         // The signature's second byte is 'P'. The first byte stays right, so a check of that byte
         // alone would let this file through.
         f[1] = 'p';
         return f;
       },
       E::not_png, "not a PNG file"},
      {"part_of_signature", [] { return truncated(5); }, E::bad_png, "the PNG file is truncated"},
      {"signature_only", [] { return truncated(8); }, E::bad_png, "the PNG file is truncated"},
      {"inside_header", [] { return truncated(20); }, E::bad_png, "the PNG file is truncated"},
      {"inside_image_data", [] { return cut_from_end(30); }, E::bad_png,
       "the PNG file is truncated"},
      {"before_end_chunk", [] { return cut_from_end(12); }, E::bad_png,
       "the PNG file is truncated"},
      {"last_byte", [] { return cut_from_end(1); }, E::bad_png, "the PNG file is truncated"},
      {"chunk_longer_than_file", [] { return idat_claiming(0x7ffffff0); }, E::bad_png,
       "the PNG file is truncated"},
      {"header_crc", [] { return flipped_crc("IHDR"); }, E::bad_png,
       "damaged PNG data (IHDR: CRC error)"},
      {"text_crc", [] { return flipped_crc("tEXt"); }, E::bad_png,
       "damaged PNG data (tEXt: CRC error)"},
      {"image_data_crc", [] { return flipped_crc("IDAT"); }, E::bad_png,
       "damaged PNG data (IDAT: CRC error)"},
      {"end_crc", [] { return flipped_crc("IEND"); }, E::bad_png,
       "damaged PNG data (IEND: CRC error)"},
      {"corrupt_image_data", corrupt_image_data, E::bad_png, "damaged PNG data"},
      {"no_image_data", [] { return without("IDAT"); }, E::bad_png, "damaged PNG data"},
      {"huge", [] { return header(100000, 100000); }, E::picture_too_large,
       "100000 x 100000 pixels is more than the 16777216 a picture may have"},
      {"one_row_over_the_limit", [] { return header(4096, 4097); }, E::picture_too_large,
       "4096 x 4097 pixels is more than"},
      {"one_pixel_over_the_limit", [] { return header(24929, 673); }, E::picture_too_large,
       "24929 x 673 pixels is more than the 16777216 a picture may have"},
      {"one_column_too_wide", [] { return header(65537, 1); }, E::picture_too_large,
       "65537 pixels wide is more than the 65536 a picture may be"},
      // The widest there may be passes the check; its image data is then too short.
      {"widest_with_short_data", [] { return header(65536, 1); }, E::bad_png, "damaged PNG data"},
      {"widest_rgba16", [] { return header(0x7fffffff, 1, 16, 6); }, E::picture_too_large,
       "2147483647 x 1 pixels is more than"},
      {"zero_by_zero", [] { return header(0, 0); }, E::bad_png,
       "damaged PNG data (Invalid IHDR data: Image width is zero in IHDR)"},
      {"zero_height", [] { return header(10, 0); }, E::bad_png,
       "damaged PNG data (Invalid IHDR data: Image height is zero in IHDR)"},
      {"width_past_png_limit", [] { return header(0x80000000u, 1); }, E::bad_png,
       "damaged PNG data"},
      {"rgb_at_4_bits", [] { return header(16, 8, 4, 2); }, E::bad_png, "damaged PNG data"},
      // At the limit the size is accepted; the image data is then too short for it.
      {"at_the_limit_with_short_data", [] { return header(4096, 4096); }, E::bad_png,
       "damaged PNG data"},
  };
}

class BadInput : public testing::TestWithParam<Case> {
 protected:
  static fs::path folder() {
    // The process id in the path keeps test processes that run at the same time from overwriting
    // each other's files.
    fs::path dir = fs::path(EPD213_TEST_OUT) / "picture_load" / std::to_string(::getpid());
    fs::create_directories(dir);
    return dir;
  }
};

TEST_P(BadInput, FromMemory) {
  const Case &c = GetParam();
  const Bytes bytes = c.bytes();
  // Capturing has to end before the first ASSERT, which returns from the test on failure and would
  // leave standard error captured for the tests after it.
  testing::internal::CaptureStderr();
  // For the empty case data() may be null, so a null pointer with size 0 has to count as an empty
  // file. A null pointer with a size above 0 is an invalid argument, as the Options tests check.
  auto bitmap = epd213::decode_png(bytes.data(), bytes.size());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(bitmap.ok());
  // Names are compared instead of codes so that a failure can be read without looking up numbers.
  EXPECT_EQ(epd213::errc_name(bitmap.error().code()), epd213::errc_name(c.code));
  // rfind with position 0 looks only at the start, so the result is 0 exactly when the message
  // begins with the expected text. A cause such as "damaged PNG data" thus accepts further detail
  // after it.
  EXPECT_EQ(std::string(bitmap.error().message()).rfind("cannot read the PNG data: " + c.cause, 0),
            0u)
      << bitmap.error().message();
}

// The same cases through load_png: code and cause must match those from memory, and only the start
// of the message differs, naming the path.
TEST_P(BadInput, FromFile) {
  const Case &c = GetParam();
  const Bytes bytes = c.bytes();
  const fs::path path = folder() / (c.name + ".png");
  std::FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // For the empty case both sides are 0, and an empty file is left on disk.
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  // Closed before loading, since the bytes may still sit in the stream's buffer until then.
  std::fclose(f);
  testing::internal::CaptureStderr();
  auto bitmap = epd213::load_png(path.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(bitmap.ok());
  EXPECT_EQ(epd213::errc_name(bitmap.error().code()), epd213::errc_name(c.code));
  EXPECT_EQ(std::string(bitmap.error().message())
                .rfind("cannot read '" + path.string() + "': " + c.cause, 0),
            0u)
      << bitmap.error().message();
}

// The lambda gives each test its case name as suffix, in place of a running number.
INSTANTIATE_TEST_SUITE_P(Files, BadInput, testing::ValuesIn(cases()),
                         [](const auto &info) { return info.param.name; });

// The good file behind every damaged one loads.
TEST(GoodFile, Loads) {
  const Bytes file = good_file();
  // A box of 0 x 0 keeps the picture's own size, which is why 16 x 8 is expected here and not the
  // default box.
  auto bitmap =
      epd213::decode_png(file.data(), file.size(), probe::options(0, 0, epd213::Dither::threshold));
  ASSERT_TRUE(bitmap.ok()) << bitmap.error().message();
  EXPECT_EQ(bitmap->width, 16);
  EXPECT_EQ(bitmap->height, 8);
}

TEST(GoodFile, LoadsFromAFileAsFromMemory) {
  const Bytes file = good_file();
  const fs::path path =
      fs::path(EPD213_TEST_OUT) / "picture_load" / ("good" + std::to_string(::getpid()) + ".png");
  fs::create_directories(path.parent_path());
  std::FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
  std::fclose(f);
  // Both calls use the default options, which fit the picture into a box of 250 x 122.
  auto from_file = epd213::load_png(path.c_str());
  auto from_memory = epd213::decode_png(file.data(), file.size());
  ASSERT_TRUE(from_file.ok()) << from_file.error().message();
  ASSERT_TRUE(from_memory.ok());
  EXPECT_EQ(from_file->width, 250);
  EXPECT_EQ(from_file->height, 122);
  EXPECT_EQ(from_file->bits, from_memory->bits);
  int black = 0;
  // Counts the set bits; a set bit is a black pixel.
  for (std::uint8_t byte : from_file->bits) black += std::popcount(byte);
  EXPECT_GT(black, 0);  // a grey ramp: some black, some white
  EXPECT_LT(black, 250 * 122);
}

TEST(Paths, MissingAndDirectory) {
  const fs::path dir =
      fs::path(EPD213_TEST_OUT) / "picture_load" / ("paths" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // the loads below.
  std::ofstream(dir / "file.png") << "a file, not a folder";
  struct Row {
    std::string path;
    epd213::Errc code;
    std::string cause;
  };
  // The third row goes through a plain file as if it were a folder, which the system reports with
  // a different error from a missing name; both must come out as file_not_found.
  const Row rows[] = {
      {(dir / "missing.png").string(), epd213::Errc::file_not_found, "no such file"},
      {(dir / "missing" / "x.png").string(), epd213::Errc::file_not_found, "no such file"},
      {(dir / "file.png" / "x.png").string(), epd213::Errc::file_not_found, "no such file"},
      {dir.string(), epd213::Errc::file_unreadable, "it is a directory, not a file"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.path);
    auto bitmap = epd213::load_png(row.path.c_str());
    ASSERT_FALSE(bitmap.ok());
    EXPECT_EQ(epd213::errc_name(bitmap.error().code()), epd213::errc_name(row.code));
    // The whole message is compared here, so nothing may follow the cause.
    EXPECT_EQ(std::string(bitmap.error().message()),
              "cannot read '" + row.path + "': " + row.cause);
  }
  // An empty or null path is the caller's mistake and is told apart from a file that does not
  // exist.
  auto nameless = epd213::load_png("");
  EXPECT_EQ(nameless.error().code(), epd213::Errc::invalid_argument);
  auto null_path = epd213::load_png(nullptr);
  EXPECT_EQ(null_path.error().code(), epd213::Errc::invalid_argument);
}

// Default options with the change `set` makes to them; `set` must take them by reference, or the
// change is lost. Fields it leaves alone keep their defaults, including the 250 x 122 box.
template <typename Set>
epd213::PictureOptions with(Set set) {
  epd213::PictureOptions o;
  set(o);
  return o;
}

TEST(Options, OutOfRangeAreRefused) {
  const Bytes file = good_file();
  struct Row {
    const char *name;
    epd213::PictureOptions options;
    const char *message_start;
  };
  // A box of 0 x 0 is allowed, but a zero on one side only is not. The area limit is the one for
  // pictures: 4097 x 4096 = 16781312 is over 16777216. The values just past each range are used,
  // such as 257 for the threshold and 1001 for the contrast.
  const Row rows[] = {
      {"one side zero", probe::options(0, 122, epd213::Dither::threshold),
       "the picture's box of 0 x 122"},
      {"other side zero", probe::options(250, 0, epd213::Dither::threshold),
       "the picture's box of 250 x 0"},
      {"negative width", probe::options(-1, 122, epd213::Dither::threshold),
       "the picture's box of -1 x 122"},
      {"one pixel too many", probe::options(16777217, 1, epd213::Dither::threshold),
       "the picture's box of 16777217 x 1 pixels is more than the 16777216 a picture may have"},
      {"negative side", probe::options(250, -1, epd213::Dither::threshold),
       "the picture's box of 250 x -1"},
      {"box too large", probe::options(4097, 4096, epd213::Dither::threshold),
       "the picture's box of 4097 x 4096"},
      {"threshold below 0", probe::options(0, 0, epd213::Dither::threshold, -1),
       "the picture threshold -1"},
      {"threshold above 256", probe::options(0, 0, epd213::Dither::floyd_steinberg, 257),
       "the picture threshold 257"},
      {"unknown dither", probe::options(0, 0, static_cast<epd213::Dither>(7)),
       "the picture dither 7"},
      {"unknown fit", with([](auto &o) { o.fit = static_cast<epd213::Fit>(3); }),
       "the picture fit 3 is not a Fit value"},
      {"brightness below -255", with([](auto &o) { o.brightness = -256; }),
       "the picture brightness -256 is outside -255 .. 255"},
      {"brightness above 255", with([](auto &o) { o.brightness = 256; }),
       "the picture brightness 256"},
      {"contrast below 0", with([](auto &o) { o.contrast = -1; }),
       "the picture contrast -1 is outside 0 .. 1000"},
      {"contrast above 1000", with([](auto &o) { o.contrast = 1001; }),
       "the picture contrast 1001"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    auto from_memory = epd213::decode_png(file.data(), file.size(), row.options);
    ASSERT_FALSE(from_memory.ok());
    EXPECT_EQ(from_memory.error().code(), epd213::Errc::invalid_argument);
    EXPECT_EQ(std::string(from_memory.error().message()).rfind(row.message_start, 0), 0u)
        << from_memory.error().message();
    // The path does not exist, so getting invalid_argument and not file_not_found shows that the
    // options are checked before the file is opened.
    auto from_file = epd213::load_png("/nonexistent.png", row.options);
    EXPECT_EQ(from_file.error().code(), epd213::Errc::invalid_argument);
  }
  EXPECT_EQ(epd213::decode_png(nullptr, 4).error().code(), epd213::Errc::invalid_argument);
}

// The ends of every range are accepted, each with its effect.
TEST(Options, TheEndsOfTheRangesAreAccepted) {
  const Bytes file = good_file();  // a 16 x 8 grey ramp with levels 0 .. 252
  struct Row {
    const char *name;
    epd213::PictureOptions options;
    int width, height;
    // A negative number means that the count is not checked, only the size.
    int black;  // pixels
  };
  // A pixel is white when its level is at least the threshold: 0 leaves none black, and 256 is
  // above every level, so all 128 are. At brightness -255 the picture is all black but does not
  // fill the box: 16 x 8 scaled by 122 / 8 = 15.25 is 244 x 122, and the 6 columns left over stay
  // white.
  const Row rows[] = {
      {"threshold 0", probe::options(0, 0, epd213::Dither::threshold, 0), 16, 8, 0},
      {"threshold 256", probe::options(0, 0, epd213::Dither::threshold, 256), 16, 8, 128},
      {"brightness 255", with([](auto &o) { o.brightness = 255; }), 250, 122, 0},
      {"brightness -255", with([](auto &o) { o.brightness = -255; }), 250, 122, 122 * 244},
      {"contrast 1000", with([](auto &o) { o.contrast = 1000; }), 250, 122, -1},
      {"contrast 0", with([](auto &o) { o.contrast = 0; }), 250, 122, -1},
      // As many pixels as there may be: the ramp fitted into one row of them, 2 x 1.
      {"box of the limit", probe::options(16777216, 1, epd213::Dither::threshold), 16777216, 1, -1},
      {"box of the limit upright", probe::options(1, 16777216, epd213::Dither::threshold), 1,
       16777216, -1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    auto bitmap = epd213::decode_png(file.data(), file.size(), row.options);
    ASSERT_TRUE(bitmap.ok()) << bitmap.error().message();
    EXPECT_EQ(bitmap->width, row.width);
    EXPECT_EQ(bitmap->height, row.height);
    int black = 0;
    for (std::uint8_t byte : bitmap->bits) black += std::popcount(byte);
    EXPECT_TRUE(row.black < 0 || black == row.black) << black;
  }
}

// A file larger than 256 MiB is refused before it is read; one of exactly 256 MiB is read (a
// small PNG followed by zeros, which the decoder never reaches). Sparse files: no disk used.
TEST(Paths, TheFileSizeLimit) {
  const fs::path dir =
      fs::path(EPD213_TEST_OUT) / "picture_load" / ("size" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const Bytes picture = png_files::gray8(2, 2, {0, 255, 255, 0});
  // 256 << 20 is 268435456 bytes: first the largest size allowed, then one byte more.
  for (const long long size : {256LL << 20, (256LL << 20) + 1}) {
    SCOPED_TRACE(size);
    const fs::path path = dir / "large.png";
    {
      // The path is used for both sizes, so trunc is needed to drop the large file of the first
      // round. The block closes the stream before the file is resized.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char *>(picture.data()),
                static_cast<std::streamsize>(picture.size()));
    }
    // Growing the file this way fills it with zeros after the PNG's last chunk.
    fs::resize_file(path, static_cast<std::uintmax_t>(size));
    const bool too_large = size > (256LL << 20);
    // Above the limit all three loaders must give the same error, load_jpeg too although the
    // content is a PNG: the size is judged before the format.
    for (auto load : {epd213::load_png, epd213::load_picture, epd213::load_jpeg}) {
      if (!too_large && load == epd213::load_jpeg) continue;  // a JPEG is read whole
      auto bitmap = load(path.c_str(), probe::options(0, 0, epd213::Dither::threshold));
      if (too_large) {
        ASSERT_FALSE(bitmap.ok());
        EXPECT_EQ(bitmap.error().code(), epd213::Errc::picture_too_large);
        EXPECT_EQ(std::string(bitmap.error().message()),
                  "cannot read '" + path.string() + "': the file is larger than 256 MiB");
      } else {
        ASSERT_TRUE(bitmap.ok()) << bitmap.error().message();
        // With the default threshold of 128, level 0 is black and 255 is white, so the 2 x 2
        // picture gives a diagonal.
        EXPECT_EQ(probe::rows(*bitmap), (std::vector<std::string>{"#.", ".#"}));
      }
    }
  }
  fs::remove_all(dir);
}

// From a pipe: the signature may come in pieces, the file is read as it comes.
TEST(Paths, APipeGivesThePicture) {
  const fs::path dir =
      fs::path(EPD213_TEST_OUT) / "picture_load" / ("fifo" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path fifo = dir / "picture.png";
  // A pipe left by an earlier run with the same process id would make mkfifo fail.
  fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Bytes picture = png_files::gray8(2, 2, {0, 255, 255, 0});
  for (auto load : {epd213::load_png, epd213::load_picture}) {
    // Opening a pipe for writing waits until someone opens it for reading, and the other way
    // round, so writer and loader need separate threads.
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      // Three bytes, then (after the reader had time to take them) the rest.
      if (::write(fd, picture.data(), 3) == 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (::write(fd, picture.data() + 3, picture.size() - 3) < 0) std::perror("write");
      }
      ::close(fd);
    });
    auto bitmap = load(fifo.c_str(), probe::options(0, 0, epd213::Dither::threshold));
    // Joined before the ASSERT: if that returned with the thread still joinable, its destructor
    // would end the whole program.
    writer.join();
    ASSERT_TRUE(bitmap.ok()) << bitmap.error().message();
    EXPECT_EQ(probe::rows(*bitmap), (std::vector<std::string>{"#.", ".#"}));
  }
  fs::remove_all(dir);
}

// load_picture and decode_picture tell the format by the first byte and then hold to it.
TEST(Paths, TheFirstByteTellsTheFormat) {
  const fs::path dir =
      fs::path(EPD213_TEST_OUT) / "picture_load" / ("sniff" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Row {
    const char *name;
    Bytes bytes;
    epd213::Errc code;
    const char *cause;
  };
  // An empty file is not_picture here but not_png from decode_png, as no format has been chosen
  // yet. 0x89 chooses PNG and 0xFF JPEG; from then on errors are those of that format, even when
  // the following bytes do not fit it. A complete signature with nothing after it is a truncated
  // PNG.
  const Row rows[] = {
      {"empty", {}, epd213::Errc::not_picture, "the file is empty"},
      {"png's first byte",
       {0x89, 'X', 'N', 'G', 1, 2, 3, 4, 5},
       epd213::Errc::not_png,
       "not a PNG file"},
      {"jpeg's first byte", {0xFF, 0xD9, 0, 0}, epd213::Errc::not_jpeg, "not a JPEG file"},
      {"gif",
       {'G', 'I', 'F', '8', '9', 'a'},
       epd213::Errc::not_picture,
       "neither a PNG nor a JPEG file"},
      {"png signature only",
       {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'},
       epd213::Errc::bad_png,
       "the PNG file is truncated"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // One path for all rows, rewritten each time; the block below closes the stream so that the
    // bytes are in the file before it is loaded.
    const fs::path path = dir / "picture";
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char *>(row.bytes.data()),
                static_cast<std::streamsize>(row.bytes.size()));
    }
    auto loaded = epd213::load_picture(path.c_str());
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(epd213::errc_name(loaded.error().code()), epd213::errc_name(row.code));
    EXPECT_EQ(std::string(loaded.error().message()),
              "cannot read '" + path.string() + "': " + row.cause);
    // The same bytes from memory must give the same code and cause; only the start of the message
    // differs, speaking of picture data because the format was not given by the caller.
    auto decoded = epd213::decode_picture(row.bytes.data(), row.bytes.size());
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(epd213::errc_name(decoded.error().code()), epd213::errc_name(row.code));
    EXPECT_EQ(std::string(decoded.error().message()),
              std::string("cannot read the picture data: ") + row.cause);
  }
  fs::remove_all(dir);
}

}  // namespace
