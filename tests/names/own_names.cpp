// A user's program with names of its own that the demo's driver and drawing layer also use:
// it links against the user library and runs a refresh on the simulated board.
#include <cstdint>
#include <cstdio>

#include "epd213/panel.h"

unsigned delayed = 0;
void delay(unsigned ms) { delayed += ms; }
struct Image {
  int width = 0;
} image;
int Image_count = 0;
const char Font12[] = "my own font";
const int PIN_RST = 5;

int main() {
  delay(static_cast<unsigned>(PIN_RST));
  epd213::Result<epd213::Panel> panel = epd213::Panel::open();
  if (!panel.ok()) {
    std::printf("%s\n", panel.error().message());
    return 1;
  }
  epd213::Frame frame;
  for (auto &b : frame.bytes) b = 0xFF;
  if (epd213::Error e = panel->refresh(frame); !e.ok()) {
    std::printf("%s\n", e.message());
    return 1;
  }
  std::printf("%s %d %u\n", Font12, image.width, delayed);
  return 0;
}
