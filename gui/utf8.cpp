/*
 * Decodes one code point per call and moves `at` past the bytes it consumed. `at` must be below
 * text.size() on entry, since the lead byte is read unchecked.
 */
#include "utf8.h"

namespace epd213::detail {

char32_t next_utf8(std::string_view text, std::size_t &at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  int need = 0;
  char32_t code = 0;
  unsigned char lo = 0x80;  // the range of the first continuation byte
  unsigned char hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    code = lead & 0x0Fu;
    // The narrowed ranges reject overlong forms (E0, F0), surrogates (ED) and values above
    // U+10FFFF (F4).
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    code = lead & 0x07u;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < need; ++k, ++at) {
    if (at >= text.size()) return kReplacement;
    const auto next = static_cast<unsigned char>(text[at]);
    // The offending byte is not consumed: E2 82 41 yields kReplacement, then 'A' on the next call.
    if (next < (k == 0 ? lo : 0x80) || next > (k == 0 ? hi : 0xBF)) return kReplacement;
    code = (code << 6) | (next & 0x3Fu);
  }
  return code;
}

}  // namespace epd213::detail
