// A greeting in a TrueType font, then a counter redrawn five times with partial refreshes of its
// area only.
#include <epd213/epd213.h>

#include <cstdio>
#include <string>

int fail(const epd213::Error &e) {
  std::fprintf(stderr, "my_program: %s\n", e.message());  // the cause and what to check
  return 1;
}

int main() {
  // The README's wiring; the panel EPD213_PANEL names, else the 2.13-inch 213-ssd1680.
  epd213::Result<epd213::Panel> panel = epd213::Panel::open();
  if (!panel.ok()) return fail(panel.error());

  // Any font fontconfig knows ("fc-list"), or a file: epd213::TextFont::load("x.ttf", 32).
  epd213::Result<epd213::TextFont> sans = epd213::TextFont::find("DejaVu Sans:bold", 32);
  if (!sans.ok()) return fail(sans.error());

  // White, landscape, the panel's glass: x 0..249 to the right, y 0..121 down on the default.
  epd213::Canvas canvas(panel->shape());
  canvas.rectangle({0, 0, canvas.width(), canvas.height()}, epd213::Color::black,
                   epd213::Fill::outline, 2);
  epd213::draw_text(canvas, 10, 44, "Grüß dich!", *sans);                 // 44: the baseline
  if (epd213::Error e = panel->refresh(canvas); !e.ok()) return fail(e);  // full

  // Partial where the panel has it (not the tri-colour ones, nor those with a host waveform).
  const epd213::Refresh quick = panel->info().refreshes(epd213::Refresh::partial)
                                    ? epd213::Refresh::partial
                                    : epd213::Refresh::full;
  const epd213::Rect counter = {10, 64, 200, 40};
  for (int i = 1; i <= 5; ++i) {
    canvas.rectangle(counter, epd213::Color::white, epd213::Fill::solid);
    canvas.text(counter.x, counter.y, "Count " + std::to_string(i), epd213::font40);
    epd213::Error e = panel->refresh(canvas, counter, quick);
    if (!e.ok()) return fail(e);
  }
  return 0;  // ~Panel puts the panel into deep sleep and releases its lines and SPI
}
