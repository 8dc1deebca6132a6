// Files made to exhaust the decoder's memory give their result with memory bounded: each is
// loaded, from memory and from a file, in a child process that then tells how far its address
// space grew (VmPeak in /proc/self/status): a decoder that believes a chunk's claimed length,
// or inflates a compressed chunk whole, reserves gigabytes there even where it touches little.
// Under AddressSanitizer, whose allocator reserves address space its own way, only the results
// are checked. bench/png_memory.sh measures the peak resident memory of `epd213 show` on each.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "epd213/picture.h"
#include "hostile_files.h"

namespace {

namespace fs = std::filesystem;
using png_files::Hostile;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// How far the address space of the child that loads a file may grow.
constexpr long kGrowthKiB = 128 * 1024;

// VmPeak of this process, in KiB.
long vm_peak_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmPeak:", 0) == 0) return std::stol(line.substr(7));
  return -1;
}

const std::vector<Hostile> &files() {
  static const std::vector<Hostile> kAll = png_files::hostile_files();
  return kAll;
}

// "ok", or the error's code name and message, of `load` run in a child process; and whether
// its address space grew by more than kGrowthKiB.
template <typename Load>
std::string in_child(Load load) {
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    const long before = vm_peak_kib();
    std::string said;
    {
      const epd213::Result<epd213::Bitmap> bitmap = load();
      said = bitmap.ok() ? std::string("ok")
                         : std::string(epd213::errc_name(bitmap.error().code())) + " " +
                               bitmap.error().message();
    }
    const long grown = vm_peak_kib() - before;
    if (!kAddressSanitizer && (before < 0 || grown > kGrowthKiB))
      said += ", and the address space grew by " + std::to_string(grown / 1024) + " MiB";
    const char *p = said.c_str();
    for (std::size_t left = said.size(); left > 0;) {
      const ssize_t n = write(out[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(out[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the child ended badly: status " + std::to_string(status);
  return said;
}

std::string expected(const Hostile &h, const std::string &label) {
  if (h.status == 0) return "ok";
  const bool too_large = h.cause.find(" is more than the ") != std::string::npos;
  const char *code = too_large ? "picture_too_large" : "bad_png";
  return std::string(code) + " cannot read " + label + ": " + h.cause;
}

class HostileFile : public testing::TestWithParam<std::size_t> {};

TEST_P(HostileFile, GivesItsResultInBoundedMemory) {
  const Hostile &h = files()[GetParam()];
  EXPECT_EQ(in_child([&] { return epd213::decode_png(h.bytes.data(), h.bytes.size()); }),
            expected(h, "the PNG data"));

  const fs::path dir = fs::path(EPD213_TEST_OUT) / "picture_load" / "hostile";
  fs::create_directories(dir);
  const fs::path path = dir / (h.name + ".png");
  std::FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(h.bytes.data(), 1, h.bytes.size(), f), h.bytes.size());
  std::fclose(f);
  EXPECT_EQ(in_child([&] { return epd213::load_png(path.c_str()); }),
            expected(h, std::string("'").append(path.string()).append("'")));
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFile, testing::Range(std::size_t{0}, files().size()),
                         [](const auto &info) {
                           std::string name = files()[info.param].name;
                           for (char &c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
