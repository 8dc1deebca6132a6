// Files of the epd213 tool's tests: a folder of its own for each run, pictures written to it,
// and the glass read back from a simulated run's 1:1 pictures.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../picture_load/png_files.h"
#include "golden.h"

namespace tool_files {

namespace fs = std::filesystem;
using png_files::Bytes;

constexpr int kW = 250;
constexpr int kH = 122;

// Glass pixels, landscape, row after row; true is black.
using Glass = std::vector<bool>;

inline fs::path test_dir(const std::string &name) {
  fs::path dir = fs::path(EPD213_TEST_OUT) / "cli" / (name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

inline void write_file(const fs::path &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A PNG of 8-bit grey levels: black where `glass` is true, white elsewhere.
inline Bytes black_and_white_png(int width, int height, const Glass &glass) {
  std::vector<unsigned> levels;
  for (bool black : glass) levels.push_back(black ? 0u : 255u);
  return png_files::gray8(width, height, levels);
}

inline Glass random_glass(unsigned seed) {
  std::mt19937 rng(seed);
  Glass glass(kW * kH);
  for (std::size_t i = 0; i < glass.size(); ++i) glass[i] = (rng() & 1u) != 0;
  return glass;
}

// A run's refreshes, in order: its 1:1 black-and-white pictures in raw/.
inline std::vector<fs::path> raw_pictures(const fs::path &run_dir) {
  std::vector<fs::path> out;
  if (fs::is_directory(run_dir / "raw"))
    for (const auto &entry : fs::directory_iterator(run_dir / "raw")) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The events of a run's timeline.txt in order, each its first word after the time ("refresh",
// "deep-sleep", "sleep", ..., "end").
inline std::vector<std::string> timeline_events(const fs::path &run_dir) {
  std::ifstream in(run_dir / "timeline.txt");
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string time, event;
    words >> time >> event;
    out.push_back(event);
  }
  return out;
}

// The glass as a run's raw picture holds it.
inline Glass read_glass(const fs::path &png) {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> grey;
  EXPECT_TRUE(golden::read_png(png.string(), width, height, grey)) << png;
  EXPECT_EQ(width, kW);
  EXPECT_EQ(height, kH);
  Glass glass(grey.size());
  for (std::size_t i = 0; i < grey.size(); ++i) glass[i] = grey[i] < 128;
  return glass;
}

// A row of bad input: the tool's arguments, where "@" stands for the row's folder of files, its
// exit status, and the one line standard error must hold ("@" stands for the folder there too).
struct BadCase {
  const char *name;
  std::vector<std::string> args;
  int status;
  const char *message;
};

inline void PrintTo(const BadCase &c, std::ostream *os) { *os << c.name; }

// `text` with each "@" replaced by `files`.
inline std::string with_files(std::string text, const fs::path &files) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;)
    text.replace(at, 1, files.string());
  return text;
}

inline std::vector<std::string> with_files(const std::vector<std::string> &args,
                                           const fs::path &files) {
  std::vector<std::string> out;
  out.reserve(args.size());
  for (const std::string &a : args) out.push_back(with_files(a, files));
  return out;
}

}  // namespace tool_files
