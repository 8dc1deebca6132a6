// Packing into the stored format, and writing the C++ source and the PNG previews.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"

namespace picgen {

// A landscape picture stored column by column: stored row r is column r, and within it pixel p
// (row p from the top) is bit 7 - p % 8 of byte p / 8; 1 = white.
struct Stored {
  std::string name;
  int rows = 0;       // landscape columns
  int row_bytes = 0;  // landscape height / 8
  std::vector<std::uint8_t> bytes;

  bool black(int r, int p) const {
    return !(bytes[size_t(r) * row_bytes + p / 8] & (0x80 >> (p % 8)));
  }
};

// Packs canvas columns [x0, x0 + rows) with row_bytes * 8 pixels each, starting at row y0.
void pack(const Canvas &c, int x0, int y0, int rows, int row_bytes, std::vector<std::uint8_t> &out);

// The arrays one after the other, one stored row to a line.
void write_source(const std::string &path, const std::string &header_comment,
                  const std::vector<Stored> &arrays);

// The array is cut into tiles of rows_per_tile stored rows, shown side by side.
// visible: landscape rows from this one on are padding and are tinted.
void write_preview(const std::string &path, const Stored &s, int rows_per_tile, int visible,
                   int scale);

}  // namespace picgen
