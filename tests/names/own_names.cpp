// A user's program with names of its own that the demo's driver and drawing layer also use
// (delay, Image, image, Font12, PIN_RST): it builds and links against the user libraries
// (panel, canvas, pictures), draws, loads and refreshes on the simulated board.
#include <cstdio>

#include "epd213/epd213.h"

unsigned delayed = 0;
void delay(unsigned ms) { delayed += ms; }
struct Image {
  int width = 0;
} image;
const char Font12[] = "my own font";
const int PIN_RST = 5;

int main() {
  delay(static_cast<unsigned>(PIN_RST));
  epd213::Result<epd213::Panel> panel = epd213::Panel::open();
  if (!panel.ok()) {
    std::printf("%s\n", panel.error().message());
    return 1;
  }
  epd213::Canvas canvas;
  canvas.text(0, 0, "A", epd213::font12);
  const epd213::Size size = epd213::Canvas::measure("A", epd213::font12);
  int ink = 0;
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) ink += canvas.pixel(x, y) == epd213::Color::black ? 1 : 0;
  const epd213::Result<epd213::Bitmap> icon = epd213::load_png("no-such-icon.png");
  if (icon.ok() || icon.error().code() != epd213::Errc::file_not_found) {
    std::printf("the picture loader did not report the missing file\n");
    return 1;
  }
  if (epd213::Error e = panel->refresh(canvas); !e.ok()) {
    std::printf("%s\n", e.message());
    return 1;
  }
  std::printf("%s %d %u %d\n", Font12, image.width, delayed, ink > 0 ? 1 : 0);
  return 0;
}
