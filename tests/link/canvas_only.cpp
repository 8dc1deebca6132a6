// A user's program that draws and loads pictures but opens no panel, as a unit test of drawing
// code is: it links whichever epd213 target it is given and runs without the simulator's run
// files. Prints the ink it drew.
#include <epd213/epd213.h>

#include <cstdio>

int main() {
  epd213::Canvas canvas;
  canvas.rectangle({0, 0, 250, 122}, epd213::Color::black, epd213::Fill::outline, 2);
  canvas.text(10, 8, "Hello!", epd213::font24);
  const epd213::Result<epd213::Bitmap> none = epd213::load_png("/nonexistent/picture.png");
  int ink = 0;
  for (int y = 0; y < 122; ++y)
    for (int x = 0; x < 250; ++x) ink += canvas.pixel(x, y) == epd213::Color::black;
  std::printf("ink %d, %s\n", ink, none.ok() ? "loaded" : epd213::errc_name(none.error().code()));
  return none.ok() || ink == 0 ? 1 : 0;
}
