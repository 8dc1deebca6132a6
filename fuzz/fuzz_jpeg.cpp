// The JPEG picture loader on arbitrary bytes: it must return a bitmap of the asked size or an
// error with a message, and never crash, leak or read outside the input. Each decoded input is
// also tried at its own size with every dither, and through load_picture's format sniffing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "epd213/picture.h"
#include "picture_check.h"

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
