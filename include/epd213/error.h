// Errors of the epd213 API. Every operation that can fail returns an Error (or a Result<T>
// holding either its value or an Error); nothing throws across the API, nothing calls exit(),
// nothing is printed. Look at ok(): both types are [[nodiscard]], so an ignored result warns.
//
//   if (epd213::Error e = panel.refresh(canvas); !e.ok()) {
//     std::fprintf(stderr, "%s\n", e.message());  // one sentence: the cause and what to check
//     return 1;
//   }
//
// An Error owns its message (a fixed buffer, no heap), so it can be kept, copied and returned
// freely, also from code that must not allocate.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace epd213 {

// What went wrong, for programs that act on the cause. message() says it for people.
enum class Errc : unsigned char {
  ok = 0,
  // Opening the board
  board_unknown,       // the board model cannot be determined, or a stand-in for the board
                       // refused every chip
  gpiochip_not_found,  // no GPIO chip carries the 40-pin header's label
  gpiochip_denied,     // permission denied opening /dev/gpiochipN
  gpiochip_failed,     // a GPIO chip did not open for another reason
  line_busy,           // a panel line is held by another program (or another open Panel)
  line_flags_refused,  // the kernel refused the line flags (an old kernel and the pull-up)
  line_failed,         // claiming, reading or writing a line failed otherwise
  spi_not_found,       // /dev/spidevD.C does not exist: SPI is not enabled
  spi_denied,          // permission denied opening /dev/spidevD.C
  spi_failed,          // SPI did not open or configure for another reason
  spi_write_failed,    // an SPI transfer failed
  // The panel
  panel_not_ready,  // the busy line stayed high past the time limit
  busy_unreadable,  // the busy line cannot be read
  no_link,          // the panel did not start a refresh: nothing reaches it
  interrupted,      // a stop was requested (for example by a signal) and honoured
  // Arguments, files and pictures
  invalid_argument,
  file_not_found,
  file_unreadable,  // a directory, no permission, or a read error
  not_png,
  bad_png,  // truncated, bad CRC, corrupt data
  picture_too_large,
  not_font,  // empty, not a font file, or no such face in it
  bad_font,  // a font file that is truncated or damaged
  out_of_memory,
  not_jpeg,     // empty, or does not start with a JPEG's start-of-image marker
  bad_jpeg,     // truncated, corrupt data, an unsupported kind of JPEG
  not_picture,  // neither a PNG nor a JPEG file
};

// The enumerator's name, e.g. "gpiochip_denied".
constexpr const char *errc_name(Errc code) noexcept {
  switch (code) {
    case Errc::ok: return "ok";
    case Errc::board_unknown: return "board_unknown";
    case Errc::gpiochip_not_found: return "gpiochip_not_found";
    case Errc::gpiochip_denied: return "gpiochip_denied";
    case Errc::gpiochip_failed: return "gpiochip_failed";
    case Errc::line_busy: return "line_busy";
    case Errc::line_flags_refused: return "line_flags_refused";
    case Errc::line_failed: return "line_failed";
    case Errc::spi_not_found: return "spi_not_found";
    case Errc::spi_denied: return "spi_denied";
    case Errc::spi_failed: return "spi_failed";
    case Errc::spi_write_failed: return "spi_write_failed";
    case Errc::panel_not_ready: return "panel_not_ready";
    case Errc::busy_unreadable: return "busy_unreadable";
    case Errc::no_link: return "no_link";
    case Errc::interrupted: return "interrupted";
    case Errc::invalid_argument: return "invalid_argument";
    case Errc::file_not_found: return "file_not_found";
    case Errc::file_unreadable: return "file_unreadable";
    case Errc::not_png: return "not_png";
    case Errc::bad_png: return "bad_png";
    case Errc::picture_too_large: return "picture_too_large";
    case Errc::not_font: return "not_font";
    case Errc::bad_font: return "bad_font";
    case Errc::out_of_memory: return "out_of_memory";
    case Errc::not_jpeg: return "not_jpeg";
    case Errc::bad_jpeg: return "bad_jpeg";
    case Errc::not_picture: return "not_picture";
  }
  return "unknown";
}

// The kind of failure a code is, for programs that sort failures (the tool's exit statuses, the
// Python module's exception classes).
enum class ErrorCategory : unsigned char {
  none,      // ok
  board,     // opening or driving the board: gpiochip_*, line_*, spi_*, board_unknown
  panel,     // panel_not_ready, busy_unreadable, no_link, interrupted
  argument,  // invalid_argument
  file,      // file_not_found, file_unreadable: a file that cannot be read
  picture,   // a picture's data: not_png, bad_png, not_jpeg, bad_jpeg, not_picture,
             // picture_too_large
  font,      // a font's data: not_font, bad_font
  memory,    // out_of_memory
};

constexpr ErrorCategory category_of(Errc code) noexcept {
  switch (code) {
    case Errc::ok: return ErrorCategory::none;
    case Errc::board_unknown:
    case Errc::gpiochip_not_found:
    case Errc::gpiochip_denied:
    case Errc::gpiochip_failed:
    case Errc::line_busy:
    case Errc::line_flags_refused:
    case Errc::line_failed:
    case Errc::spi_not_found:
    case Errc::spi_denied:
    case Errc::spi_failed:
    case Errc::spi_write_failed: return ErrorCategory::board;
    case Errc::panel_not_ready:
    case Errc::busy_unreadable:
    case Errc::no_link:
    case Errc::interrupted: return ErrorCategory::panel;
    case Errc::invalid_argument: return ErrorCategory::argument;
    case Errc::file_not_found:
    case Errc::file_unreadable: return ErrorCategory::file;
    case Errc::not_png:
    case Errc::bad_png:
    case Errc::not_jpeg:
    case Errc::bad_jpeg:
    case Errc::not_picture:
    case Errc::picture_too_large: return ErrorCategory::picture;
    case Errc::not_font:
    case Errc::bad_font: return ErrorCategory::font;
    case Errc::out_of_memory: return ErrorCategory::memory;
  }
  return ErrorCategory::argument;
}

class [[nodiscard]] Error {
 public:
  // Success.
  constexpr Error() noexcept = default;
  // A failure with a printf-style message; it is cut to kMaxMessage - 1 characters.
  [[gnu::format(printf, 3, 4)]] Error(Errc code, const char *format, ...) noexcept : code_(code) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message_, sizeof message_, format, args);
    va_end(args);
  }

  static constexpr std::size_t kMaxMessage = 240;

  bool ok() const noexcept { return code_ == Errc::ok; }
  Errc code() const noexcept { return code_; }
  // One sentence naming the cause and what to check; "" on success.
  const char *message() const noexcept { return message_; }

 private:
  Errc code_ = Errc::ok;
  char message_[kMaxMessage] = {};
};

// Either a value or the Error that prevented it.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit, so `return value;` works
  // A failure. An Error that is ok() here is a programming mistake and becomes invalid_argument.
  Result(Error error) noexcept  // NOLINT: implicit, so `return error;` works
      : error_(error.ok() ? Error(Errc::invalid_argument, "a Result was made from a success")
                          : error) {}

  bool ok() const noexcept { return value_.has_value(); }
  const Error &error() const noexcept { return error_; }

  // The value. Calling these on a failed Result is a programming mistake and aborts.
  T &value() & { return checked(), *value_; }
  const T &value() const & { return checked(), *value_; }
  T &&value() && { return checked(), std::move(*value_); }
  T *operator->() { return &value(); }
  const T *operator->() const { return &value(); }
  T &operator*() & { return value(); }
  const T &operator*() const & { return value(); }

 private:
  void checked() const {
    if (!value_) std::abort();
  }
  std::optional<T> value_;
  Error error_;
};

}  // namespace epd213
