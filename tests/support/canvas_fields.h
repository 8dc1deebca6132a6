// A drawing canvas's record as one line of text, so that a test states every field at once and
// a failure shows them all.
#pragma once

#include "raster.h"

#include <string>

// "122 x 250, buffer 122 x 250, 16 bytes x 250 rows, rotate 0, mirror 1, color 255": the
// logical size, the stored size, the row layout, then rotation, mirror mode and colour. The
// buffer pointer is not in it: compare it on its own.
template <class Record>  // the core's record or the C functions' Image
std::string canvas_fields(const Record &r) {
  using std::to_string;
  return to_string(r.width) + " x " + to_string(r.height) + ", buffer " +
         to_string(r.buffer_width) + " x " + to_string(r.buffer_height) + ", " +
         to_string(r.bytes_per_row) + " bytes x " + to_string(r.rows) + " rows, rotate " +
         to_string(r.rotate) + ", mirror " + to_string(r.mirror) + ", color " + to_string(r.color);
}
