// What every picture loader must give: a bitmap of the asked size (any size when width is 0)
// whose bits fill its rows exactly, or an error with a message. Anything else aborts the run.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "epd213/picture.h"

inline void check(const epd213::Result<epd213::Bitmap> &result, int width, int height) {
  if (result.ok()) {
    const epd213::Bitmap &b = *result;
    if ((width && (b.width != width || b.height != height)) || b.width <= 0 || b.height <= 0 ||
        b.bits.size() != static_cast<std::size_t>(b.height) * b.row_bytes())
      std::abort();
  } else if (result.error().ok() || result.error().message()[0] == '\0') {
    std::abort();
  }
}
