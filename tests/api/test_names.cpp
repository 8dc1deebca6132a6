// The enum names the tool and the Python module share: each value's name parses back to it,
// with a hyphen for an underscore; nothing else parses; the choices list the names in order.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "epd213/names.h"

namespace {

using epd213::choices;
using epd213::parse;
using epd213::to_string;

// Walks the table of E itself, so a name added to a table is tested without a change here. A name
// that does not parse gives an empty optional, which is unequal to the entry's value.
template <class E>
void expect_round_trips() {
  for (const auto &entry : epd213::Names<E>::kTable) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(parse<E>(entry.name), entry.value);
    // Only listed names are expected back from to_string: an alias such as "bayer" parses to the
    // same value as "ordered", and to_string can return just one name for a value.
    if (entry.listed) {
      EXPECT_STREQ(to_string(entry.value), entry.name);
    }
  }
}

// Each enum has to be named here; one with a new table is not tested until it gets its own line.
TEST(Names, EveryNameParsesToItsValueAndBack) {
  expect_round_trips<epd213::Refresh>();
  expect_round_trips<epd213::Dither>();
  expect_round_trips<epd213::Color>();
  expect_round_trips<epd213::Fill>();
  expect_round_trips<epd213::LineStyle>();
  expect_round_trips<epd213::Anchor>();
  expect_round_trips<epd213::Align>();
  expect_round_trips<epd213::Rendering>();
  expect_round_trips<epd213::ShowReason>();
  expect_round_trips<epd213::Panel::Setup>();
}

TEST(Names, HyphenForUnderscoreAndNothingElse) {
  struct Case {
    const char *given;
    std::optional<epd213::Dither> value;
  };
  // The refused spellings are near misses: the separator dropped or a blank, one letter too few or
  // too many, a capital, and nothing at all. A parser that compared only a prefix or ignored case
  // would fail here.
  const Case cases[] = {
      {"floyd_steinberg", epd213::Dither::floyd_steinberg},
      {"floyd-steinberg", epd213::Dither::floyd_steinberg},
      {"bayer", epd213::Dither::ordered},
      {"ordered", epd213::Dither::ordered},
      {"floydsteinberg", std::nullopt},
      {"floyd steinberg", std::nullopt},
      {"floyd_steinber", std::nullopt},
      {"floyd_steinbergs", std::nullopt},
      {"Ordered", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(parse<epd213::Dither>(c.given), c.value);
  }
  EXPECT_EQ(parse<epd213::Anchor>("top-left"), epd213::Anchor::top_left);
  // A hyphen stands for an underscore inside a name and is not dropped at the end.
  EXPECT_EQ(parse<epd213::Refresh>("full-"), std::nullopt);
  // A value without a table entry still gives a printable string, not a null pointer.
  EXPECT_STREQ(to_string(static_cast<epd213::Refresh>(7)), "unknown");
}

// The last two names are joined by "or" without a comma, and the optional argument is put on both
// sides of each name. "bayer" parses but is missing from the Dither list, as aliases are not
// offered.
TEST(Names, ChoicesListTheNamesOnly) {
  EXPECT_EQ(choices<epd213::Dither>(), "floyd_steinberg, atkinson, ordered or threshold");
  EXPECT_EQ(choices<epd213::Refresh>("\""), "\"full\", \"fast\" or \"partial\"");
  EXPECT_EQ(choices<epd213::Color>(), "black, white or red");
}

// The category of each code at the edges of its group, in the enum's order.
TEST(ErrorCategories, EachCodeInItsGroup) {
  using epd213::Errc;
  using epd213::ErrorCategory;
  // not_jpeg and not_picture come after out_of_memory yet belong to the picture group, so
  // category_of cannot treat each category as one unbroken range of codes.
  const std::pair<Errc, ErrorCategory> cases[] = {
      {Errc::ok, ErrorCategory::none},
      {Errc::board_unknown, ErrorCategory::board},
      {Errc::line_busy, ErrorCategory::board},
      {Errc::spi_write_failed, ErrorCategory::board},
      {Errc::panel_not_ready, ErrorCategory::panel},
      {Errc::interrupted, ErrorCategory::panel},
      {Errc::invalid_argument, ErrorCategory::argument},
      {Errc::file_not_found, ErrorCategory::file},
      {Errc::file_unreadable, ErrorCategory::file},
      {Errc::not_png, ErrorCategory::picture},
      {Errc::picture_too_large, ErrorCategory::picture},
      {Errc::not_font, ErrorCategory::font},
      {Errc::bad_font, ErrorCategory::font},
      {Errc::out_of_memory, ErrorCategory::memory},
      {Errc::not_jpeg, ErrorCategory::picture},
      {Errc::not_picture, ErrorCategory::picture},
  };
  for (const auto &[code, category] : cases) {
    SCOPED_TRACE(epd213::errc_name(code));
    EXPECT_EQ(epd213::category_of(code), category);
  }
}

}  // namespace
