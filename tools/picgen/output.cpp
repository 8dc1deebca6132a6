/*
 * Turns canvas ink into packed one-bit columns, then emits them as C++ arrays and as enlarged PNG
 * previews. pack fills the bytes of a Stored, which write_source prints as hex and write_preview
 * decodes again through Stored::black, so the bit order must agree in both places. Failures to
 * open the source file or write the PNG are thrown as runtime_error.
 */
#include "output.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "epdsim/png.h"

namespace picgen {

// Appends rows * row_bytes bytes without clearing out, so a caller wanting just this picture
// passes an empty vector.
void pack(const Canvas &c, int x0, int y0, int rows, int row_bytes,
          std::vector<std::uint8_t> &out) {
  for (int r = 0; r < rows; ++r) {
    for (int b = 0; b < row_bytes; ++b) {
      // Starts all white; ink clears bits from the top one down, so ink only in the first pixel
      // gives 0x7F.
      std::uint8_t v = 0xFF;
      for (int bit = 0; bit < 8; ++bit) {
        if (c.ink(x0 + r, y0 + b * 8 + bit)) v = static_cast<std::uint8_t>(v & ~(0x80 >> bit));
      }
      out.push_back(v);
    }
  }
}

void write_source(const std::string &path, const std::string &header_comment,
                  const std::vector<Stored> &arrays) {
  std::ofstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("picgen: cannot write " + path);
  f << header_comment << "\n#include \"pictures.h\"\n";
  for (const Stored &s : arrays) {
    f << "\nconst unsigned char " << s.name << "[" << s.bytes.size() << "] = {\n";
    for (size_t i = 0; i < s.bytes.size(); ++i) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X,", s.bytes[i]);
      // With row_bytes 16, lines start at bytes 0 and 16 and end after bytes 15 and 31.
      bool first = i % s.row_bytes == 0;
      bool last = i % s.row_bytes == size_t(s.row_bytes) - 1;
      f << (first ? "    " : " ") << hex << (last ? "\n" : "");
    }
    f << "};\n";
  }
}

void write_preview(const std::string &path, const Stored &s, int rows_per_tile, int visible,
                   int scale) {
  // Tiles side by side with a one-pixel grey gap, all framed in grey.
  const int tiles = s.rows / rows_per_tile;
  const int tw = rows_per_tile, th = s.row_bytes * 8;
  // Ten 32-column tiles, 64 pixels high, at scale 3 give (10 * 33 + 1) * 3 = 993 by 66 * 3 = 198.
  const int w = (tiles * (tw + 1) + 1) * scale, h = (th + 2) * scale;
  std::vector<std::uint8_t> rgb(size_t(w) * h * 3, 0xA0);
  auto put = [&](int px, int py, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (int dy = 0; dy < scale; ++dy) {
      for (int dx = 0; dx < scale; ++dx) {
        std::uint8_t *o = &rgb[(size_t(py * scale + dy) * w + px * scale + dx) * 3];
        o[0] = r, o[1] = g, o[2] = b;
      }
    }
  };
  for (int t = 0; t < tiles; ++t) {
    for (int x = 0; x < tw; ++x) {
      for (int y = 0; y < th; ++y) {
        bool black = s.black(t * tw + x, y);
        int px = 1 + t * (tw + 1) + x, py = 1 + y;
        if (y < visible) {
          std::uint8_t v = black ? 0 : 255;
          put(px, py, v, v, v);
        } else if (black) {
          put(px, py, 0x20, 0x30, 0x90);  // padding, black
        } else {
          put(px, py, 0xD0, 0xE0, 0xFF);  // padding, white
        }
      }
    }
  }

  // The pixel buffer is moved out below, so put, which captures it by reference, must not run
  // after this.
  epdsim::Image image;
  image.width = w;
  image.height = h;
  image.channels = 3;
  image.pixels = std::move(rgb);
  if (const epdsim::Error e = epdsim::write_png(path, image); !e.ok())
    throw std::runtime_error("picgen: " + e.message());
}

}  // namespace picgen
