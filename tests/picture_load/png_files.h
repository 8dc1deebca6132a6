// PNG files made in the tests: written with libpng from sample values, and taken apart into
// chunks to damage them on purpose.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace png_files {

using Bytes = std::vector<std::uint8_t>;

// A picture to write: `samples` holds width * height * channels values at `bit_depth`, rows top
// to bottom (palette pictures hold indexes).
struct Picture {
  int width = 1;
  int height = 1;
  int color_type = PNG_COLOR_TYPE_GRAY;
  int bit_depth = 8;
  std::vector<unsigned> samples;
  std::vector<png_color> palette;
  std::vector<png_byte> palette_alpha;  // tRNS for palette pictures
  bool has_trans_color = false;         // tRNS for grey and RGB pictures
  png_color_16 trans_color{};
  bool interlaced = false;
};

inline int channels(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

namespace detail {

inline void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
inline void on_warning(png_structp, png_const_charp) {}
inline void on_write(png_structp png, png_bytep data, std::size_t size) {
  auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);  // small test pictures: no allocation failure
}
inline void on_flush(png_structp) {}

// Holds no object with a destructor: libpng leaves by longjmp on error.
inline bool write(png_structp png, png_infop info, const Picture *picture, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, picture->width, picture->height, picture->bit_depth, picture->color_type,
               picture->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!picture->palette.empty())
    png_set_PLTE(png, info, picture->palette.data(), static_cast<int>(picture->palette.size()));
  if (!picture->palette_alpha.empty())
    png_set_tRNS(png, info, picture->palette_alpha.data(),
                 static_cast<int>(picture->palette_alpha.size()), nullptr);
  if (picture->has_trans_color) png_set_tRNS(png, info, nullptr, 0, &picture->trans_color);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace detail

// The PNG file of `picture`; empty when libpng refuses it.
inline Bytes write(const Picture &picture) {
  const int n = channels(picture.color_type);
  const std::size_t row_bytes =
      (static_cast<std::size_t>(picture.width) * n * picture.bit_depth + 7) / 8;
  std::vector<png_byte> image(row_bytes * picture.height, 0);
  for (int y = 0; y < picture.height; ++y)
    for (int i = 0; i < picture.width * n; ++i) {
      const unsigned v = picture.samples.at(static_cast<std::size_t>(y) * picture.width * n + i);
      // Checked stores: g++ 14 cannot always tell which depth's branch runs, and warns.
      const auto byte = [&](int k) -> png_byte & {
        return image.at(row_bytes * y + static_cast<std::size_t>(k));
      };
      if (picture.bit_depth == 16) {
        byte(2 * i) = static_cast<png_byte>(v >> 8);
        byte(2 * i + 1) = static_cast<png_byte>(v);
      } else if (picture.bit_depth == 8) {
        byte(i) = static_cast<png_byte>(v);
      } else {  // packed, most significant bits first
        const int bit = i * picture.bit_depth;
        byte(bit / 8) =
            static_cast<png_byte>(byte(bit / 8) | v << (8 - picture.bit_depth - bit % 8));
      }
    }
  std::vector<png_bytep> rows(picture.height);
  for (int y = 0; y < picture.height; ++y) rows[y] = image.data() + row_bytes * y;

  Bytes out;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, detail::on_error, detail::on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info) {
    png_set_write_fn(png, &out, detail::on_write, detail::on_flush);
    if (!detail::write(png, info, &picture, rows.data())) out.clear();
  }
  png_destroy_write_struct(&png, &info);
  return out;
}

// An 8-bit grey picture, one level a pixel.
inline Bytes gray8(int width, int height, const std::vector<unsigned> &levels) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.samples = levels;
  return write(picture);
}

// A chunk of a PNG file: where it starts (its length field) and its type.
struct Chunk {
  std::size_t offset;
  std::uint32_t length;
  std::string type;
  std::size_t data() const { return offset + 8; }
  std::size_t crc() const { return offset + 8 + length; }
  std::size_t end() const { return offset + 12 + length; }
};

inline std::uint32_t be32(const Bytes &b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
inline void put_be32(Bytes &b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

inline std::vector<Chunk> chunks(const Bytes &file) {
  std::vector<Chunk> out;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    Chunk c{at, be32(file, at), std::string(file.begin() + at + 4, file.begin() + at + 8)};
    out.push_back(c);
    at = c.end();
  }
  return out;
}

inline Chunk find(const Bytes &file, const std::string &type) {
  for (const Chunk &c : chunks(file))
    if (c.type == type) return c;
  return {0, 0, ""};
}

// Recomputes the CRC of `chunk` after its type or data changed.
inline void fix_crc(Bytes &file, const Chunk &chunk) {
  const auto crc = crc32(0, file.data() + chunk.offset + 4, chunk.length + 4);
  put_be32(file, chunk.crc(), static_cast<std::uint32_t>(crc));
}

// A chunk with a correct CRC, to insert into a file.
inline Bytes make_chunk(const std::string &type, const Bytes &data) {
  Bytes out(12 + data.size());
  put_be32(out, 0, static_cast<std::uint32_t>(data.size()));
  std::memcpy(out.data() + 4, type.data(), 4);
  if (!data.empty()) std::memcpy(out.data() + 8, data.data(), data.size());
  put_be32(out, 8 + data.size(),
           static_cast<std::uint32_t>(crc32(0, out.data() + 4, data.size() + 4)));
  return out;
}

}  // namespace png_files
