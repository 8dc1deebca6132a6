// The epd213 tool's command line on arbitrary arguments: the input is split at NUL bytes into
// argv (after the program's name). parse() must return an invocation that the tool can act on
// or a usage error with a message, and never crash, hang or read outside its arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "options.h"

namespace {

void check(const epd213::Result<epd213::cli::Invocation> &result) {
  if (!result.ok()) {
    if (result.error().code() != epd213::Errc::invalid_argument ||
        result.error().message()[0] == '\0')
      std::abort();
    return;
  }
  const epd213::cli::Invocation &inv = *result;
  if (inv.font == nullptr) std::abort();
  if (std::strlen(epd213::cli::help_text(inv.help_topic)) == 0) std::abort();
  // Whether a region lies on the glass depends on the panel, and is checked once it is chosen.
  if (inv.region) {
    const epd213::Rect &r = *inv.region;
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0) std::abort();
  }
  if (inv.at_x.has_value() != inv.at_y.has_value()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> args;
  std::string arg;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg.push_back(static_cast<char>(data[i]));
    }
  }
  if (size > 0) args.push_back(arg);
  std::vector<const char *> argv;
  argv.reserve(args.size() + 1);
  for (const std::string &a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  check(epd213::cli::parse(static_cast<int>(args.size()), argv.data()));
  return 0;
}
