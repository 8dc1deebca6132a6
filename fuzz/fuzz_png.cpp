// The PNG picture loader on arbitrary bytes: it must return a bitmap of the asked size or an
// error with a message, and never crash, leak or read outside the input. Each input is also
// tried with its chunks' CRCs made right, so that mutations reach past the CRC checks into
// the header, palette, transparency and image data.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "epd213/picture.h"
#include "picture_check.h"

namespace {

std::uint32_t be32(const std::uint8_t *p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Rewrites the CRC of every whole chunk after the 8-byte signature; true when one changed.
bool fix_crcs(std::vector<std::uint8_t> &file) {
  bool changed = false;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = be32(&file[at]);
    if (length > file.size() - at - 12) break;
    const auto crc = static_cast<std::uint32_t>(crc32(0, &file[at + 4], length + 4));
    std::uint8_t *stored = &file[at + 8 + length];
    if (be32(stored) != crc) {
      changed = true;
      for (int i = 0; i < 4; ++i) stored[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
    at += 12 + length;
  }
  return changed;
}

void decode(const std::uint8_t *data, std::size_t size) {
  auto fitted = epd213::decode_png(data, size);
  check(fitted, epd213::kGlassWidth, epd213::kGlassHeight);
  if (fitted.ok()) {  // the same picture at its own size, by threshold
    epd213::PictureOptions own;
    own.fit_width = own.fit_height = 0;
    own.dither = epd213::Dither::threshold;
    check(epd213::decode_png(data, size, own), 0, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  decode(data, size);
  std::vector<std::uint8_t> fixed(data, data + size);
  if (fix_crcs(fixed)) decode(fixed.data(), fixed.size());
  return 0;
}
