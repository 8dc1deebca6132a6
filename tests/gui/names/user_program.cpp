// A user's program that picks names the demo's C functions also use. It must build and link
// against epd213_canvas alone, and the canvas must draw for it.
#include <epd213/canvas.h>
#include <epd213/fonts.h>

#include <cstdio>

int Image = 1;
unsigned char image[8];
int Font12 = 12;
int PIN_RST = 17;
void delay(unsigned ms) { image[0] = static_cast<unsigned char>(ms); }

int main() {
  delay(3);
  epd213::Canvas canvas;
  canvas.text(0, 0, "A", epd213::font12);
  const epd213::Size size = epd213::Canvas::measure("A", epd213::font12);
  int ink = 0;
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) ink += canvas.pixel(x, y) == epd213::Color::black ? 1 : 0;
  if (ink == 0 || Image + Font12 + PIN_RST + image[0] != 33) {
    std::puts("the canvas drew nothing or the program's own names were not its own");
    return 1;
  }
  return 0;
}
