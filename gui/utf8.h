// UTF-8 as every text call of the C++ API reads it (Canvas::text, draw_text, measure_text).
#pragma once

#include <cstddef>
#include <string_view>

namespace epd213::detail {

inline constexpr char32_t kReplacement = 0xFFFD;

// The character that starts at text[at], moving `at` past it (text[at] must exist). A byte that
// starts no well-formed sequence, a truncated sequence, an overlong form, a surrogate or a value
// past U+10FFFF gives U+FFFD, one per maximal bad subpart (as Unicode recommends).
char32_t next_utf8(std::string_view text, std::size_t &at);

}  // namespace epd213::detail
