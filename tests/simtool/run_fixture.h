// Hand-made run folders: refreshes.tsv and raw/ pictures, as a simulated run writes them.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "golden.h"

struct FixtureRefresh {
  std::string mode = "full";
  std::string window = "-";
  // Black pixels of the 250 x 122 glass; everything else is white.
  std::vector<std::pair<int, int>> black;
};

inline golden::Picture fixture_glass(const FixtureRefresh &r) {
  golden::Picture p;
  p.width = 250;
  p.height = 122;
  p.white.assign(static_cast<size_t>(p.width) * p.height, 1);
  for (const auto &[x, y] : r.black) p.white[static_cast<size_t>(y) * p.width + x] = 0;
  return p;
}

inline std::string fixture_picture_name(int number, const std::string &mode) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%s.png", number, mode.c_str());
  return buf;
}

// Writes a run folder `dir` (emptied first) with the given refreshes.
inline void write_fixture_run(const std::string &dir,
                              const std::vector<FixtureRefresh> &refreshes) {
  namespace fs = std::filesystem;
  fs::remove_all(dir);
  fs::create_directories(fs::path(dir) / "raw");
  std::ofstream tsv(fs::path(dir) / "refreshes.tsv");
  tsv << "number\tmode\tstart_s\tduration_s\twindow\tlink_bytes\tpicture\tcatch_up_bytes\n";
  double t = 0.04;
  for (size_t i = 0; i < refreshes.size(); ++i) {
    const FixtureRefresh &r = refreshes[i];
    const int number = static_cast<int>(i) + 1;
    const std::string name = fixture_picture_name(number, r.mode);
    tsv << number << '\t' << r.mode << '\t' << t << '\t' << 1.5 << '\t' << r.window << '\t'
        << 4000 + number << '\t' << name << '\t' << 100 << '\n';
    t += 2;
    golden::write_png((fs::path(dir) / "raw" / name).string(), fixture_glass(r));
  }
}
