// Writes the PNG files made to exhaust a decoder's memory (tests/picture_load/hostile_files.h)
// into a folder, for bench/png_memory.sh: NAME.png each, and index.txt with a line
// "NAME STATUS" for each, STATUS what `epd213 show` must end with.
#include <cstdio>
#include <string>

#include "hostile_files.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hostile_pngs DIR\n");
    return 64;
  }
  const std::string dir = argv[1];
  std::FILE *index = std::fopen((dir + "/index.txt").c_str(), "w");
  if (!index) {
    std::fprintf(stderr, "hostile_pngs: cannot write %s/index.txt\n", dir.c_str());
    return 73;
  }
  for (const png_files::Hostile &h : png_files::hostile_files()) {
    const std::string path = dir + "/" + h.name + ".png";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(h.bytes.data(), 1, h.bytes.size(), f) != h.bytes.size() ||
        std::fclose(f) != 0) {
      std::fprintf(stderr, "hostile_pngs: cannot write %s\n", path.c_str());
      return 73;
    }
    std::fprintf(index, "%s %d\n", h.name.c_str(), h.status);
  }
  return std::fclose(index) == 0 ? 0 : 73;
}
