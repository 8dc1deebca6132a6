// A canvas: a 1-bit picture of the whole glass that programs draw on, then hand to the panel.
//
// Coordinates are pixels in the canvas's own orientation, counted from 0: x to the right, y down,
// (0, 0) the top left corner as the canvas reads. They are signed; whatever falls off the canvas
// is dropped silently, pixel by pixel. The default canvas is the default panel's landscape glass,
// 250 across and 122 down; Canvas(panel.shape()) is another panel's (epd213/panels.h). A
// rotation turns the canvas on the glass clockwise by 90, 180 or 270 degrees; the canvas is then
// H x W (90, 270) or W x H (180), and text follows it: text always runs along +x and reads
// upright in the canvas's orientation.
//
// Color::red draws on a tri-colour panel's red plane (a shape with planes 2; black and white
// then clear the red under them). On a black/white canvas red draws black and marks the frame
// (Frame::red_dropped), which the panel refuses.
//
// Shapes take their coordinates within -kMaxCoordinate..kMaxCoordinate, radii up to
// kMaxCoordinate and stroke sizes 1..kMaxStroke; a shape with a value beyond that draws nothing.
//
//   epd213::Canvas canvas;                                    // white, landscape
//   canvas.text(4, 4, "21.5\xC2\xB0" "C", epd213::font40);    // 21.5°C
//   canvas.rectangle({0, 50, 250, 2}, epd213::Color::black, epd213::Fill::solid);
//   // then hand canvas.frame() (and canvas.to_glass(area) for a part) to the panel
//
// A Canvas is its picture and its rotation (a Frame: about 15 KB, inline) and allocates nothing;
// copies are plain copies. It draws with the drawing core that the demo's C functions use.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "epd213/fonts.h"
#include "epd213/geometry.h"

namespace epd213 {

// Turns clockwise, as a screen's rotation setting: deg90 turns the drawing a quarter turn
// clockwise onto the glass, as PIL's transpose(ROTATE_270) does (PIL's rotate(90) turns the
// other way).
enum class Rotation : std::uint8_t {
  deg0,    // landscape, W x H (250 x 122 on the default panel), as the glass reads
  deg90,   // portrait, H x W: the canvas's top edge along the glass's right edge
  deg180,  // landscape, upside down
  deg270,  // portrait, H x W: the canvas's top edge along the glass's left edge
};

enum class Fill : std::uint8_t { outline, solid };
enum class LineStyle : std::uint8_t { solid, dotted };  // dotted: every third pixel of the walk

struct Size {
  int width = 0;
  int height = 0;
  constexpr bool operator==(const Size &) const = default;
};

inline constexpr int kMaxCoordinate = 65535;
inline constexpr int kMaxStroke = 100;

class Canvas {
 public:
  // A white canvas of the default panel's glass.
  explicit Canvas(Rotation rotation = Rotation::deg0);
  // A white canvas of a glass of `shape` (a panel's: Panel::shape(), PanelInfo::shape). A shape
  // whose bytes pass Frame::kCapacity, or with a side below 1, becomes the default one.
  explicit Canvas(const FrameShape &shape, Rotation rotation = Rotation::deg0);

  int width() const;
  int height() const;
  Rotation rotation() const { return rotation_; }
  // Turns the canvas on the glass; the picture on the glass stays as it is.
  void set_rotation(Rotation rotation);

  // What the glass shows, laid out for the panel.
  const Frame &frame() const { return frame_; }
  const FrameShape &shape() const { return frame_.shape; }
  // The rectangle in landscape glass coordinates (x across W, y down H), after clipping it
  // to the canvas; an empty Rect when nothing of it lies on the canvas.
  Rect to_glass(Rect canvas_rect) const;

  void clear(Color color = Color::white);
  void set_pixel(int x, int y, Color color);
  // An off-canvas pixel reads white.
  Color pixel(int x, int y) const;

  // A square dot centred on (x, y), 2 * size - 1 pixels a side (size 1: the pixel alone).
  // size is also the stroke of lines, outlines and circles: every pixel of their walk is such a
  // dot. A size outside 1..kMaxStroke draws nothing.
  void point(int x, int y, Color color, int size = 1);
  // From (x0, y0) to (x1, y1), both ends included.
  void line(int x0, int y0, int x1, int y1, Color color, int size = 1,
            LineStyle style = LineStyle::solid);
  // outline: the rectangle's border pixels (stroke `size`, centred on them); solid: every pixel
  // of the rectangle (size is not used). An empty rectangle draws nothing.
  void rectangle(Rect rect, Color color, Fill fill = Fill::outline, int size = 1);
  // The midpoint circle of `radius` pixels around (cx, cy), every eighth of it drawn, the
  // diagonal included (radius 0: the centre alone); solid also fills the inside (size is not
  // used). A negative radius draws nothing.
  void circle(int cx, int cy, int radius, Color color, Fill fill = Fill::outline, int size = 1);

  // Text with the top left of its first cell at (x, y). Ink pixels get `ink`; the rest of each
  // cell gets `background`, or is left alone without one. "\n" starts a new line font.height
  // further down at x. Other characters the font has no glyph for leave an empty cell; a UTF-8
  // sequence is one character, malformed UTF-8 is U+FFFD (epd213/fonts.h).
  void text(int x, int y, std::string_view text, const Font &font, Color ink = Color::black,
            std::optional<Color> background = std::nullopt);
  // The size text() covers: the longest line's cells by the number of lines ({0, 0} for "").
  static Size measure(std::string_view text, const Font &font);

  // A bitmap with its top left at (x, y): set bits in `ink`, clear bits in `paper`, or left alone
  // without one. A bitmap whose bits are fewer than its size needs draws nothing.
  void draw(int x, int y, const Bitmap &bitmap, Color ink = Color::black,
            std::optional<Color> paper = Color::white);

 private:
  Frame frame_;
  Rotation rotation_;
};

}  // namespace epd213
