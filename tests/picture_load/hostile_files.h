// PNG files made to exhaust a decoder's memory: chunks that claim huge lengths, compressed
// chunks that inflate to far more than they hold, a great many chunks, image data bombs. Each
// comes with what loading it must give. The picture tests load them, the tool's tests show them,
// and bench/png_memory.sh measures the peak memory of `epd213 show` on each.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "png_files.h"

namespace png_files {

struct Hostile {
  std::string name;  // also its file name, with ".png"
  Bytes bytes;
  // What loading it gives: 0 a picture, else the tool's exit status (65, bad data), and the
  // message's text after "cannot read 'FILE': ".
  int status;
  std::string cause;
};

namespace hostile_detail {

inline void append(Bytes &to, const Bytes &from) { to.insert(to.end(), from.begin(), from.end()); }

inline Bytes be32_bytes(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// The signature and an IHDR chunk.
inline Bytes start(std::uint32_t width, std::uint32_t height, std::uint8_t depth = 8,
                   std::uint8_t color_type = 0, std::uint8_t interlace = 0) {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr = be32_bytes(width);
  append(ihdr, be32_bytes(height));
  ihdr.insert(ihdr.end(), {depth, color_type, 0, 0, interlace});
  append(file, make_chunk("IHDR", ihdr));
  return file;
}

// `count` zero bytes, deflated (zlib format), without holding them.
inline Bytes deflated_zeros(std::size_t count) {
  z_stream z{};
  deflateInit(&z, 9);
  const std::vector<std::uint8_t> zeros(1 << 16, 0);
  Bytes out;
  std::vector<std::uint8_t> buffer(1 << 16);
  int flush = Z_NO_FLUSH;
  do {
    if (z.avail_in == 0 && count > 0) {
      const std::size_t n = count < zeros.size() ? count : zeros.size();
      z.next_in = const_cast<Bytef *>(zeros.data());
      z.avail_in = static_cast<uInt>(n);
      count -= n;
    }
    flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    deflate(&z, flush);
    out.insert(out.end(), buffer.data(), z.next_out);
  } while (!(flush == Z_FINISH && z.avail_out != 0));
  deflateEnd(&z);
  return out;
}

// A white 1 x 1 grey picture's image data and end.
inline Bytes white_pixel_and_end() {
  const std::uint8_t row[2] = {0, 255};
  uLongf size = compressBound(2);
  Bytes idat(size);
  compress(idat.data(), &size, row, 2);
  idat.resize(size);
  Bytes out = make_chunk("IDAT", idat);
  append(out, make_chunk("IEND", {}));
  return out;
}

// A chunk's length and type, its data left out: the file claims more than it holds.
inline Bytes claim(const char *type, std::uint32_t length) {
  Bytes out = be32_bytes(length);
  out.insert(out.end(), type, type + 4);
  return out;
}

}  // namespace hostile_detail

inline std::vector<Hostile> hostile_files() {
  using namespace hostile_detail;
  constexpr std::uint32_t huge_length = 1'900'000'000;
  std::vector<Hostile> files;
  const std::string truncated = "the PNG file is truncated";

  // Huge claimed lengths, the file ending a few bytes later: a decoder that allocates what a
  // chunk says it holds takes gigabytes before it finds the end.
  for (const char *type : {"sPLT", "iCCP", "zTXt", "iTXt", "tEXt", "eXIf", "vpAg", "IDAT"}) {
    Bytes file = start(1, 1);
    append(file, claim(type, huge_length));
    file.resize(141, 0);  // the 141 bytes of the sPLT file first seen
    files.push_back({std::string("claims-1.9GB-") + type, file, 65, truncated});
  }
  // A palette and an unknown critical chunk, both of which end the decoding, are read past
  // (and found cut short) before they are judged.
  for (const char *type : {"PLTE", "ZZZZ"}) {
    Bytes file = start(1, 1);
    append(file, claim(type, huge_length));
    file.resize(141, 0);
    files.push_back({std::string("claims-1.9GB-") + type, file, 65, truncated});
  }

  // Compressed text and colour profile chunks that inflate to 256 MiB: never inflated, the
  // picture is shown.
  const Bytes bomb = deflated_zeros(std::size_t{256} << 20);
  {
    Bytes data = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};  // keyword, method 0
    append(data, bomb);
    Bytes file = start(1, 1);
    append(file, make_chunk("zTXt", data));
    append(file, white_pixel_and_end());
    files.push_back({"ztxt-bomb-256MiB", file, 0, ""});
  }
  {
    Bytes data = {'X', 'M', 'L', 0, 1, 0, 0, 0};  // keyword, compressed, method 0, no language
    append(data, bomb);
    Bytes file = start(1, 1);
    append(file, make_chunk("iTXt", data));
    append(file, white_pixel_and_end());
    files.push_back({"itxt-bomb-256MiB", file, 0, ""});
  }
  {
    Bytes data = {'I', 'C', 'C', 0, 0};  // profile name, method 0
    append(data, bomb);
    Bytes file = start(1, 1);
    append(file, make_chunk("iCCP", data));
    append(file, white_pixel_and_end());
    files.push_back({"iccp-bomb-256MiB", file, 0, ""});
  }

  // A great many chunks: 300,000 text chunks and as many of an unknown kind before the image,
  // and the same without an image after them.
  {
    Bytes many;
    for (int i = 0; i < 300'000; ++i) {
      append(many, make_chunk("tEXt", {'k', 0, 'v'}));
      append(many, make_chunk("vpAg", {0}));
    }
    Bytes file = start(1, 1);
    append(file, many);
    append(file, white_pixel_and_end());
    files.push_back({"many-chunks", file, 0, ""});
    Bytes cut = start(1, 1);
    append(cut, many);
    files.push_back({"many-chunks-no-image", cut, 65, truncated});
  }
  {
    Bytes file = start(1, 1);
    for (int i = 0; i < 300'000; ++i) append(file, make_chunk("IDAT", {}));
    files.push_back({"many-empty-idat-no-end", file, 65, truncated});
  }

  // Image data bombs: a header past the pixel limit; 256 MiB of image data for a 16 x 8
  // picture; the largest picture there may be (4096 x 4096 RGBA, interlaced) from 64 KiB.
  {
    Bytes file = start(65'535, 65'535);
    append(file, make_chunk("IDAT", deflated_zeros(1 << 20)));
    append(file, make_chunk("IEND", {}));
    files.push_back({"idat-bomb-65535x65535", file, 65,
                     "65535 x 65535 pixels is more than the 16777216 a picture may have"});
  }
  {
    // As many pixels as there may be, in one row of 16-bit RGBA: libpng's rows alone would be
    // 256 MiB.
    Bytes file = start(16'777'216, 1, 16, 6);
    append(file, make_chunk("IDAT", deflated_zeros(1 << 20)));
    append(file, make_chunk("IEND", {}));
    files.push_back({"idat-16777216x1-rgba16", file, 65,
                     "16777216 pixels wide is more than the 65536 a picture may be"});
  }
  {
    Bytes file = start(16, 8);
    append(file, make_chunk("IDAT", bomb));
    append(file, make_chunk("IEND", {}));
    files.push_back({"idat-bomb-256MiB-for-16x8", file, 0, ""});
  }
  {
    // Adam7 of 4096 x 4096 at 4 bytes a pixel: 4096 x 4096 x 4 bytes and a filter byte per row
    // of each pass (512 + 512 + 1024 + 1024 + 2048 + 2048 + 4096 rows).
    const std::size_t raw = std::size_t{4096} * 4096 * 4 + 11'264;
    Bytes file = start(4096, 4096, 8, 6, 1);
    append(file, make_chunk("IDAT", deflated_zeros(raw)));
    append(file, make_chunk("IEND", {}));
    files.push_back({"idat-4096x4096-rgba-interlaced", file, 0, ""});
  }
  return files;
}

}  // namespace png_files
