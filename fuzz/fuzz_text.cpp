// Text layout: random bytes as UTF-8 (valid or not), sizes, boxes, rotations and layout options,
// over two faces (DejaVu Sans with the WenQuanYi CJK face as its fallback, and DejaVu Serif) and a
// bitmap font. Nothing may crash or touch memory it should not; the ink drawn in a box stays in
// the box; a call reports at most as many lines as the text can make.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include <epd213/canvas.h>
#include <epd213/fonts.h>
#include <epd213/text.h>

#include "input.h"

namespace {

// Fonts by face and size, loaded once (the sizes a run meets stay few: 6..300 in steps).
const epd213::TextFont *font(int face, int size) {
  static std::map<std::pair<int, int>, epd213::TextFont> fonts;
  const auto key = std::make_pair(face, size);
  if (auto found = fonts.find(key); found != fonts.end()) return &found->second;
  const char *file = face == 0 ? "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
                               : "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  epd213::Result<epd213::TextFont> loaded = epd213::TextFont::load(file, size);
  if (!loaded.ok()) std::abort();
  loaded->set_system_fallback(false);  // fontconfig's answers stay out of the fuzzer's loop
  if (face == 0) {
    epd213::Result<epd213::TextFont> cjk =
        epd213::TextFont::load("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", size);
    if (cjk.ok() && !loaded->add_fallback(*cjk).ok()) std::abort();
  }
  return &fonts.emplace(key, *loaded).first->second;
}

// Whether any black pixel of the canvas lies outside `inside`.
bool ink_outside(const epd213::Canvas &canvas, const epd213::Rect &inside) {
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if (canvas.pixel(x, y) == epd213::Color::black &&
          (x < inside.x || x >= inside.right() || y < inside.y || y >= inside.bottom()))
        return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{data, size};
  const uint8_t which = in.u8();
  const int sizes[] = {6, 7, 9, 12, 16, 24, 40, 72, 150, 300};
  const int px = sizes[in.u8() % 10];
  const epd213::TextFont builtin(epd213::font16);
  const epd213::TextFont *chosen = which % 3 == 2 ? &builtin : font(which % 3, px);
  epd213::TextFont f = *chosen;
  const uint8_t mode = in.u8();
  if (!f.builtin())
    (void)f.set_rendering(static_cast<epd213::Rendering>(mode % 3), 1 + in.u8() % 255);

  epd213::TextLayout layout;
  layout.anchor = (mode & 4) != 0 ? epd213::Anchor::top_left : epd213::Anchor::baseline;
  layout.align = static_cast<epd213::Align>((mode >> 3) % 3);
  layout.wrap = (mode & 32) != 0;
  layout.line_spacing = in.i16() % 64;
  layout.max_lines = in.u8() % 8;
  const epd213::Rect box = {in.i16() % 300, in.i16() % 300, in.i16() % 400, in.i16() % 400};
  epd213::Canvas canvas(static_cast<epd213::Rotation>(in.u8() % 4));
  const std::string_view text(reinterpret_cast<const char *>(in.data), in.size);

  std::size_t newlines = 1;
  for (char c : text) newlines += c == '\n';
  if ((mode & 64) != 0) {
    const epd213::TextMetrics m = epd213::draw_text(canvas, box, text, f, layout);
    // Ink only inside the box (and the canvas).
    const epd213::Rect inside = epd213::intersect(box, {0, 0, canvas.width(), canvas.height()});
    if (ink_outside(canvas, inside)) std::abort();
    if (!layout.wrap && static_cast<std::size_t>(m.lines) > newlines) std::abort();
    if (layout.max_lines > 0 && m.lines > layout.max_lines) std::abort();
  } else {
    const epd213::TextMetrics m = epd213::draw_text(canvas, box.x, box.y, text, f, layout);
    if (static_cast<std::size_t>(m.lines) != newlines && layout.max_lines == 0) std::abort();
    const epd213::TextMetrics measured = epd213::measure_text(text, f, layout);
    if (measured.lines != m.lines || measured.advance.width != m.advance.width) std::abort();
  }
  return 0;
}
