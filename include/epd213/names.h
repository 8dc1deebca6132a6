// The names of the API's enum values, one table per enum, as the epd213 tool and the Python
// module spell them (the enumerator's own name: "floyd_steinberg", "partial").
//
//   std::optional<epd213::Dither> d = epd213::parse<epd213::Dither>("floyd-steinberg");
//   epd213::to_string(epd213::Refresh::fast);             // "fast"
//   epd213::choices<epd213::Refresh>();                   // "full, fast or partial"
//   epd213::choices<epd213::Color>("\"");    // "\"black\", \"white\" or \"red\""
//
// parse() takes a hyphen and an underscore for each other, and a table's other spellings
// ("bayer" for Dither::ordered); the choices list the names only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "epd213/canvas.h"
#include "epd213/geometry.h"
#include "epd213/panel.h"
#include "epd213/picture.h"
#include "epd213/text.h"

namespace epd213 {

template <class E>
struct EnumName {
  const char *name;
  E value;
  bool listed = true;  // false: another spelling, which parse() takes and choices() leaves out
};

// The table of enum E: Names<E>::kTable, in the order the choices list them; the first entry of
// each value is its name.
template <class E>
struct Names;

template <>
struct Names<Refresh> {
  static constexpr EnumName<Refresh> kTable[] = {
      {"full", Refresh::full}, {"fast", Refresh::fast}, {"partial", Refresh::partial}};
};
template <>
struct Names<Fit> {
  static constexpr EnumName<Fit> kTable[] = {
      {"contain", Fit::contain}, {"cover", Fit::cover}, {"none", Fit::none}};
};
template <>
struct Names<Dither> {
  static constexpr EnumName<Dither> kTable[] = {{"floyd_steinberg", Dither::floyd_steinberg},
                                                {"atkinson", Dither::atkinson},
                                                {"ordered", Dither::ordered},
                                                {"threshold", Dither::threshold},
                                                {"bayer", Dither::ordered, false}};
};
template <>
struct Names<Color> {
  static constexpr EnumName<Color> kTable[] = {
      {"black", Color::black}, {"white", Color::white}, {"red", Color::red}};
};
template <>
struct Names<LineStyle> {
  static constexpr EnumName<LineStyle> kTable[] = {{"solid", LineStyle::solid},
                                                   {"dotted", LineStyle::dotted}};
};
template <>
struct Names<Fill> {
  static constexpr EnumName<Fill> kTable[] = {{"outline", Fill::outline}, {"solid", Fill::solid}};
};
template <>
struct Names<Anchor> {
  static constexpr EnumName<Anchor> kTable[] = {{"baseline", Anchor::baseline},
                                                {"top_left", Anchor::top_left}};
};
template <>
struct Names<Align> {
  static constexpr EnumName<Align> kTable[] = {
      {"left", Align::left}, {"center", Align::center}, {"right", Align::right}};
};
template <>
struct Names<Rendering> {
  static constexpr EnumName<Rendering> kTable[] = {{"mono", Rendering::mono},
                                                   {"threshold", Rendering::threshold},
                                                   {"dither", Rendering::dither}};
};
template <>
struct Names<ShowReason> {
  static constexpr EnumName<ShowReason> kTable[] = {
      {"none", ShowReason::none},       {"unchanged", ShowReason::unchanged},
      {"changed", ShowReason::changed}, {"first", ShowReason::first},
      {"count", ShowReason::count},     {"time", ShowReason::time},
      {"area", ShowReason::area}};
};
template <>
struct Names<Panel::Setup> {
  static constexpr EnumName<Panel::Setup> kTable[] = {
      {"none", Panel::Setup::none}, {"normal", Panel::Setup::normal}, {"fast", Panel::Setup::fast}};
};

// Whether `given` spells `name`, a hyphen standing for an underscore.
constexpr bool spells(std::string_view given, std::string_view name) {
  if (given.size() != name.size()) return false;
  for (std::size_t i = 0; i < given.size(); ++i)
    if (given[i] != name[i] && !(given[i] == '-' && name[i] == '_')) return false;
  return true;
}

// The value `name` spells, or nullopt.
template <class E>
constexpr std::optional<E> parse(std::string_view name) {
  for (const EnumName<E> &entry : Names<E>::kTable)
    if (spells(name, entry.name)) return entry.value;
  return std::nullopt;
}

// The name of `value` ("unknown" for a value no table entry has).
template <class E>
constexpr const char *to_string(E value) {
  for (const EnumName<E> &entry : Names<E>::kTable)
    if (entry.value == value) return entry.name;
  return "unknown";
}

// The names as a message lists them, each inside `quote`: "a, b or c".
template <class E>
std::string choices(const char *quote = "") {
  std::size_t count = 0;
  for (const EnumName<E> &entry : Names<E>::kTable) count += entry.listed ? 1 : 0;
  std::string out;
  std::size_t n = 0;
  for (const EnumName<E> &entry : Names<E>::kTable) {
    if (!entry.listed) continue;
    if (n > 0) out += n + 1 == count ? " or " : ", ";
    out += quote;
    out += entry.name;
    out += quote;
    ++n;
  }
  return out;
}

}  // namespace epd213
