// The text engine's speed and memory: a dashboard frame (a title, a large temperature and a
// wrapped paragraph, about 200 characters in three faces and sizes) drawn again and again on a
// canvas, then ten faces loaded and drawn at several sizes for the peak resident memory.
// bench/text_bench.sh runs it beside Pillow drawing the same text (bench/text_pillow.py).
//
//   text_bench [FRAMES]   prints "first_frame_ms", "frame_ms" (mean after the first) and
//                         "peak_rss_mib" with ten faces loaded
//   text_bench --first find|path
//                         prints "first_ms": the process's first frame, its three faces found
//                         by family (TextFont::find, fontconfig started on the way) or loaded
//                         by path, from before the first face to the frame drawn
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "epd213/canvas.h"
#include "epd213/text.h"

namespace {

using Clock = std::chrono::steady_clock;

// The frame's parts; text_pillow.py holds the same strings, files and sizes.
struct Part {
  const char *file;
  int size;
  epd213::Rect box;
  const char *text;
};

// The same faces by family and style.
const char *const kFamilies[] = {"DejaVu Sans:bold", "DejaVu Serif", "DejaVu Sans"};

const Part kParts[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
     18,
     {4, 0, 242, 22},
     "Wetter in K\xC3\xB6ln, Montag"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
     30,
     {4, 21, 242, 36},
     "21.5\xC2\xB0"
     "C"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
     10,
     {4, 57, 242, 65},
     "Heute zun\xC3\xA4"
     "chst sonnig, am Nachmittag Wolken aus Westen und einzelne Schauer. "
     "Wind aus S\xC3\xBC"
     "dwest mit 12 km/h, B\xC3\xB6"
     "en bis 40 km/h. Morgen k\xC3\xBC"
     "hler, "
     "H\xC3\xB6"
     "chstwerte um 17 Grad."},
};

double peak_rss_mib() {
  std::FILE *status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  std::fclose(status);
  return static_cast<double>(kib) / 1024.0;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

// The process's first frame, its faces found by family or loaded by path.
int first_frame(bool find) {
  const Clock::time_point start = Clock::now();
  std::vector<epd213::TextFont> fonts;
  for (std::size_t i = 0; i < std::size(kParts); ++i) {
    epd213::Result<epd213::TextFont> font =
        find ? epd213::TextFont::find(kFamilies[i], kParts[i].size)
             : epd213::TextFont::load(kParts[i].file, kParts[i].size);
    if (!font.ok()) {
      std::fprintf(stderr, "text_bench: %s\n", font.error().message());
      return 1;
    }
    fonts.push_back(*font);
  }
  epd213::TextLayout wrap;
  wrap.wrap = true;
  epd213::Canvas canvas;
  for (std::size_t i = 0; i < fonts.size(); ++i)
    epd213::draw_text(canvas, kParts[i].box, kParts[i].text, fonts[i], wrap);
  std::printf("first_ms %.3f\n", ms_since(start));
  return 0;
}

int main(int argc, char **argv) {
  if (argc > 2 && std::strcmp(argv[1], "--first") == 0)
    return first_frame(std::strcmp(argv[2], "find") == 0);
  const int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
  std::vector<epd213::TextFont> fonts;
  std::size_t characters = 0;
  for (const Part &part : kParts) {
    epd213::Result<epd213::TextFont> font = epd213::TextFont::load(part.file, part.size);
    if (!font.ok()) {
      std::fprintf(stderr, "text_bench: %s\n", font.error().message());
      return 1;
    }
    fonts.push_back(*font);
    for (const char *c = part.text; *c; ++c) characters += (*c & 0xC0) != 0x80;
  }
  epd213::TextLayout wrap;
  wrap.wrap = true;
  epd213::Canvas canvas;
  bool fits = true;
  auto frame = [&] {
    canvas.clear();
    int lines = 0;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
      const epd213::TextMetrics m =
          epd213::draw_text(canvas, kParts[i].box, kParts[i].text, fonts[i], wrap);
      lines += m.lines;
      fits = fits && m.fits;
    }
    return lines;
  };
  const Clock::time_point first = Clock::now();
  const int lines = frame();
  const double first_ms = ms_since(first);
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < frames; ++i) frame();
  const double frame_ms = ms_since(start) / frames;
  std::printf("characters %zu, lines %d, %s\n", characters, lines,
              fits ? "all in their boxes" : "NOT all in their boxes");
  std::printf("first_frame_ms %.3f\n", first_ms);
  std::printf("frame_ms %.4f\n", frame_ms);

  // Ten faces, each drawn at four sizes, with fontconfig's fallback for what they lack.
  const char *const ten[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
      "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
      "/usr/share/fonts/truetype/materialdesignicons-webfont/materialdesignicons-webfont.ttf",
      "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf",
  };
  const char *sample =
      "The quick brown fox jumps over the lazy dog 0123456789 \xC3\x84\xC3\x96\xC3\x9C "
      "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7 \xD0\x9F\xD1\x80\xD0\xB8 \xE6\x9D\xB1\xE4\xBA\xAC "
      "\xEF\x96\x99\xEF\x83\x82";
  int loaded = 0;
  for (const char *file : ten) {
    for (int size : {12, 24, 48, 96}) {
      epd213::Result<epd213::TextFont> font = epd213::TextFont::load(file, size);
      if (!font.ok()) {
        std::fprintf(stderr, "text_bench: %s\n", font.error().message());
        continue;
      }
      epd213::draw_text(canvas, {0, 0, 250, 122}, sample, *font, wrap);
      fonts.push_back(*font);
    }
    ++loaded;
  }
  std::printf("faces_loaded %d (at 4 sizes each)\n", loaded);
  std::printf("peak_rss_mib %.1f\n", peak_rss_mib());
  return 0;
}
