// hello: a framed greeting on the panel, then deep sleep. One file against the installed
// package:
//   g++ -std=c++20 hello.cpp $(pkg-config --cflags --libs epd213) -o hello
// (pkg-config epd213-sim instead runs it on the simulated board.)
#include <epd213/epd213.h>

#include <cstdio>

int main() {
  // The panel EPD213_PANEL names (epd213 panels lists them), else the 2.13-inch 213-ssd1680.
  epd213::Result<epd213::Panel> panel = epd213::Panel::open();
  if (!panel.ok()) {
    std::fprintf(stderr, "hello: %s\n", panel.error().message());
    return 2;
  }
  epd213::Canvas canvas(panel->shape());  // white, landscape: 250 x 122 on the default panel
  canvas.rectangle({4, 4, canvas.width() - 8, canvas.height() - 8}, epd213::Color::black,
                   epd213::Fill::outline, 2);
  canvas.text(20, 30, "Hello,", epd213::font24);
  canvas.text(20, 60, "e-paper", epd213::font40);
  if (epd213::Error e = panel->refresh(canvas.frame()); !e.ok()) {
    std::fprintf(stderr, "hello: %s\n", e.message());
    return 3;
  }
  return panel->sleep().ok() ? 0 : 3;  // the destructor would also put it to sleep
}
