// Drawing layer: a canvas over a caller's 1-bit frame buffer, dots, lines, rectangles, circles,
// and text in five bitmap fonts. It touches no hardware, allocates nothing and keeps its whole
// state in the global record `Image`. Each operation is an adapter over the drawing core
// (raster.h) applied to `Image`: the core's positions do not wrap, so the 16-bit wrap and the
// anchor rule below are this face's own (epd_gui.cpp), applied to each dot and character cell.
//
// Frame buffer layout: `rows` rows of `bytes_per_row` bytes, no gaps. Buffer pixel (X, Y) is the
// bit kPixelMsb >> (X % 8) of byte Y * bytes_per_row + X / 8; a set bit is white (kWhite), a clear
// bit black (kBlack). Bits past `buffer_width` in a row's last byte are spare: pixel drawing never
// addresses them, Gui_Clear and Gui_DrawBitMap fill them like any other bit. The 122 x 250 panel
// canvas has 16 bytes a row with 6 spare bits, 4000 bytes in all.
//
// Coordinates are unsigned 16-bit and all arithmetic on them wraps modulo 65536: a position that
// goes below 0 becomes a large value and is clipped. A shape whose anchor lies beyond the canvas
// (x > width or y > height) draws nothing: a dot's position (each dot of a line, rectangle or
// circle on its own, at its wrapped centre), a rectangle's corner, a circle's centre, a
// character's cell. Every pixel of every operation goes through
// the core's one pixel sink, which Gui_SetPixel is: it rotates, mirrors, clips and writes; nothing
// else addresses single pixels.
// The primitives (Gui_Draw_Point/Line/Rectangle/Circle) count positions from 1: a dot at (1, 1)
// paints logical pixel (0, 0). The text operations count from 0.
//
// Colours: 0 is black, any other value white at pixel level; as a text background 255
// (kTransparent) leaves paper pixels untouched.
//
// Choices where callers pass values outside the documented ranges:
//   - A null buffer (Image_Init, Gui_SelectImage) or null source, string or font makes the
//     operations that would read or write it do nothing.
//   - A dot of size 0 paints nothing in either style, so a line, rectangle or circle of width 0
//     paints nothing. A dot wider than 65536 pixels covers the same pixels as one of 65536 (the
//     coordinates wrap), and is painted as such.
//   - A circle of any radius up to 65535 ends; a filled circle with a very long inner run only
//     visits the points that can land on the canvas (the picture is the same).
//   - Character codes outside 32..126 have no glyph and are skipped: no pixel is touched, not even
//     the background, but Gui_Draw_Str still advances one cell so the rest of the line keeps its
//     place.
//   - Gui_Draw_Num draws 0 as "0" and a negative number with a leading "-" (INT32_MIN included).
//   - Gui_draw_time steps along y, the way Gui_Draw_Str lays out a line, so its characters do not
//     overlap; an hour, minute or second of 100 or more is drawn as its last two digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fonts.h"
#include "raster.h"

inline constexpr std::uint16_t kBlack = 0;
inline constexpr std::uint16_t kWhite = 255;
inline constexpr std::uint16_t kTransparent = 255;  // as a text background
inline constexpr std::uint8_t kPixelMsb = 0x80;     // leftmost pixel of a byte

// The canvas record, the drawing layer's public state: buffer, width, height (the logical size
// after rotation: drawing accepts x < width, y < height), buffer_width, buffer_height, color
// (stored only), rotate, mirror, bytes_per_row and rows. Image_Init fills it; the setters below
// check what they store. The fields may also be written directly, in any way (`Image.rotate =
// 90;`, through a pointer to a field, `Image = saved;`, memcpy): every drawing call takes the
// record as it then is, unchecked, so a rotation other than 0, 90, 180, 270 or a mirror value
// above 3 written this way draws nothing.
struct GuiImage {
  std::uint8_t *buffer;
  std::uint16_t width;
  std::uint16_t height;
  std::uint16_t buffer_width;
  std::uint16_t buffer_height;
  std::uint16_t color;
  std::uint16_t rotate;
  std::uint16_t mirror;
  std::uint16_t bytes_per_row;
  std::uint16_t rows;
};

extern GuiImage Image;

// Not for callers: use Image and the functions below.
namespace gui_detail {

// The drawing core's record with the pixel transform, derived from Image as the last drawing
// call found it. Its first fields are Image's, in the same order and types.
extern epd213::detail::Raster sink;
// The bytes of Image that the transform is derived from: every field.
inline constexpr std::size_t kRecordBytes = offsetof(GuiImage, rows) + sizeof(GuiImage::rows);
// Derives sink from Image.
void rederive();

// The sink for Image as it is now: when a field differs from what sink was derived from, it is
// derived again first. One comparison of the record's bytes, so that a direct write needs no
// help from the writer.
inline epd213::detail::Raster &current() {
  if (std::memcmp(&Image, static_cast<const epd213::detail::Layout *>(&sink), kRecordBytes) != 0)
    rederive();
  return sink;
}

}  // namespace gui_detail

// Mirror values for Gui_SetMirror.
inline constexpr std::uint8_t kMirrorNone = 0;
inline constexpr std::uint8_t kMirrorX = 1;
inline constexpr std::uint8_t kMirrorY = 2;
inline constexpr std::uint8_t kMirrorXY = 3;

// Sets up the whole record: sizes, bytes_per_row, rotation (not checked), colour, and mirror 1
// (X flipped). Rotation 0 or 180 keeps width x height; any other value swaps them. The buffer
// (buffer_height rows of bytes_per_row bytes) is not touched.
void Image_Init(std::uint8_t *buffer, std::uint16_t buffer_width, std::uint16_t buffer_height,
                std::uint16_t rotate, std::uint16_t color);
// Draws into another buffer of the same geometry from now on.
void Gui_SelectImage(std::uint8_t *buffer);
// Stores 0, 90, 180 or 270 and ignores anything else. width and height stay as Image_Init set
// them; pixels whose rotated position falls outside the buffer are then dropped.
void Gui_SetRotate(std::uint16_t rotate);
// Stores 0..3 and ignores anything else.
void Gui_SetMirror(std::uint8_t mirror);

// The one pixel sink: clips to width x height, rotates, mirrors, clips to the buffer, then clears
// the bit for colour 0 and sets it for any other colour. Inline: the transform is derived once
// per change of Image, so a pixel costs the record's comparison, two compares and a bit
// operation.
inline void Gui_SetPixel(std::uint16_t x, std::uint16_t y, std::uint16_t color) {
  epd213::detail::put(gui_detail::current(), x, y, color);
}
// Fills every byte (spare bits included) with the colour's low 8 bits; ignores rotation/mirror.
void Gui_Clear(std::uint16_t color);
// Paints x_start <= x < x_end, y_start <= y < y_end pixel by pixel (rows outer).
void Gui_ClearWindows(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
                      std::uint16_t y_end, std::uint16_t color);
// Copies rows * bytes_per_row bytes from source, unchanged (no rotation, mirroring, inversion).
void Gui_DrawBitMap(const std::uint8_t *source);

// Dot styles, line styles and fills.
inline constexpr std::uint32_t kOnePixel = 1;    // a dot size or line width: a single pixel
inline constexpr std::uint32_t kDotCentred = 1;  // any other style: corner square
inline constexpr std::uint32_t kLineSolid = 0;
inline constexpr std::uint32_t kLineDotted = 1;  // every third point of the walk
inline constexpr std::uint32_t kRectOutline = 0;
inline constexpr std::uint32_t kRectFilled = 1;  // any other fill: outline
inline constexpr std::uint32_t kCircleOutline = 0;
inline constexpr std::uint32_t kCircleFilled = 1;  // any other fill: nothing drawn

// A square dot anchored on logical pixel (x - 1, y - 1). Centred style: side 2 * size - 1 around
// it; corner style: side size with it at the top left. Nothing if x > width or y > height.
void Gui_Draw_Point(std::uint16_t x, std::uint16_t y, std::uint16_t color, std::uint32_t size,
                    std::uint32_t style);
// A walk of centred dots from start to end, both included; dotted draws points 3, 6, 9, ...
// Any style other than solid or dotted draws nothing.
void Gui_Draw_Line(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
                   std::uint16_t y_end, std::uint16_t color, std::uint32_t width,
                   std::uint32_t style);
// Nothing when a corner lies beyond the canvas. The outline includes the row y_end; the filled
// rectangle is the lines y_start <= y < y_end.
void Gui_Draw_Rectangle(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
                        std::uint16_t y_end, std::uint16_t color, std::uint32_t fill,
                        std::uint32_t width);
// Midpoint circle drawn eight times by symmetry; the walk stops before x = y, so circles whose
// walk reaches the diagonal leave its four points blank. A centre beyond the canvas prints
// kCircleOffCanvasMessage and draws nothing.
void Gui_Draw_Circle(std::uint16_t x_centre, std::uint16_t y_centre, std::uint16_t radius,
                     std::uint16_t color, std::uint32_t fill, std::uint32_t width);
inline constexpr const char *kCircleOffCanvasMessage =
    "ERR:circle center point out of screen area!\r";

// Text runs along y: glyph row r lands on canvas x + r, glyph column k on y + k. Ink is painted in
// the foreground colour, paper in the background colour unless it is kTransparent.
//
// One character with its cell's top left at (x, y). Nothing if x > width or y > height.
void Gui_Draw_Char(std::uint16_t x, std::uint16_t y, std::uint8_t character, const GuiFont *font,
                   std::uint16_t background, std::uint16_t foreground);
// A zero-terminated string, one cell further along y per byte. Before each character: when the
// cell would end past height, a new line starts font->height further along x at y_start; then,
// when it would end past width, x returns to x_start and y moves one more cell (text that runs
// out of lines goes on along the first line, over what is there).
void Gui_Draw_Str(std::uint16_t x_start, std::uint16_t y_start, const char *text,
                  const GuiFont *font, std::uint16_t background, std::uint16_t foreground);
// The decimal digits of number, most significant first. Nothing if x > width or y > height.
void Gui_Draw_Num(std::uint16_t x, std::uint16_t y, std::int32_t number, const GuiFont *font,
                  std::uint16_t background, std::uint16_t foreground);

struct GuiTime {
  std::uint16_t year;  // the date is carried along for callers; Gui_draw_time reads only the time
  std::uint8_t month;
  std::uint8_t day;
  std::uint8_t hour;
  std::uint8_t minute;
  std::uint8_t second;
};

// "hh:mm:ss" as eight characters at y offsets 0, d, d + d/4 + d/2, 2d + d/2, 3d + d/2,
// 4d + d/2 - d/4, 5d, 6d from y (d = font->width; the colons sit in narrower gaps), all at x.
void Gui_draw_time(std::uint16_t x, std::uint16_t y, const GuiTime *time, const GuiFont *font,
                   std::uint16_t background, std::uint16_t foreground);
