// The JPEG picture loader on arbitrary bytes: it must return a bitmap of the asked size or an
// error with a message, and never crash, leak or read outside the input. Each decoded input is
// also tried at its own size with every dither, and through load_picture's format sniffing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "epd213/picture.h"

namespace {

void check(const epd213::Result<epd213::Bitmap> &result, int width, int height) {
  if (result.ok()) {
    const epd213::Bitmap &b = *result;
    if ((width && (b.width != width || b.height != height)) || b.width <= 0 || b.height <= 0 ||
        b.bits.size() != static_cast<std::size_t>(b.height) * b.row_bytes())
      std::abort();
  } else if (result.error().ok() || result.error().message()[0] == '\0') {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  auto fitted = epd213::decode_jpeg(data, size);
  check(fitted, epd213::kGlassWidth, epd213::kGlassHeight);
  if (fitted.ok()) {
    epd213::PictureOptions own;
    own.fit_width = own.fit_height = 0;
    own.dither = static_cast<epd213::Dither>(size % 4);
    own.brightness = static_cast<int>(size % 61) - 30;
    check(epd213::decode_jpeg(data, size, own), 0, 0);
  }
  check(epd213::decode_picture(data, size), epd213::kGlassWidth, epd213::kGlassHeight);
  return 0;
}
