// The C drawing functions: the drawing core applied to the global record `Image`, on its wrapped
// edges (raster.h), with 255 as a text background meaning transparent.
#include "epd_gui.h"

#include <cstdio>
#include <functional>

namespace core = epd213::detail;

GuiImage Image;

GuiImage::operator core::Layout() const {
  return {buffer, width,  height, buffer_width,  buffer_height,
          color,  rotate, mirror, bytes_per_row, rows};
}

namespace gui_detail {

core::Raster sink;

void changed(const void *field) {
  const auto *at = static_cast<const unsigned char *>(field);
  const auto *image = reinterpret_cast<const unsigned char *>(&Image);
  if (std::less_equal<>{}(image, at) && std::less<>{}(at, image + sizeof Image))
    core::assign(sink, Image);
}

}  // namespace gui_detail

namespace {

using gui_detail::sink;

// Shows the record the core has made as Image. Each field's assignment re-derives the sink from
// Image; once the last one is stored, the two agree again.
void publish() {
  const core::Layout made = sink;
  Image.buffer = made.buffer;
  Image.width = made.width;
  Image.height = made.height;
  Image.buffer_width = made.buffer_width;
  Image.buffer_height = made.buffer_height;
  Image.color = made.color;
  Image.rotate = made.rotate;
  Image.mirror = made.mirror;
  Image.bytes_per_row = made.bytes_per_row;
  Image.rows = made.rows;
}

core::Tones tones(std::uint16_t background, std::uint16_t foreground) {
  return {foreground, background, background == kTransparent};
}

}  // namespace

void Image_Init(std::uint8_t *buffer, std::uint16_t buffer_width, std::uint16_t buffer_height,
                std::uint16_t rotate, std::uint16_t color) {
  core::init(sink, buffer, buffer_width, buffer_height, rotate, kMirrorX, color);
  publish();
}

// The setters change the record through the core, which checks what it stores.
void Gui_SelectImage(std::uint8_t *buffer) {
  core::select(sink, buffer);
  publish();
}
void Gui_SetRotate(std::uint16_t rotate) {
  core::set_rotate(sink, rotate);
  publish();
}
void Gui_SetMirror(std::uint8_t mirror) {
  core::set_mirror(sink, mirror);
  publish();
}

void Gui_Clear(std::uint16_t color) { core::clear(sink, static_cast<std::uint8_t>(color & 0xFF)); }

void Gui_ClearWindows(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
                      std::uint16_t y_end, std::uint16_t color) {
  core::fill_window(sink, x_start, y_start, x_end, y_end, color);
}

void Gui_DrawBitMap(const std::uint8_t *source) { core::copy(sink, source); }

void Gui_Draw_Point(std::uint16_t x, std::uint16_t y, std::uint16_t color, std::uint32_t size,
                    std::uint32_t style) {
  core::dot(sink, core::kWrapped, x, y, color, size, style);
}

void Gui_Draw_Line(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
                   std::uint16_t y_end, std::uint16_t color, std::uint32_t width,
                   std::uint32_t style) {
  core::line(sink, core::kWrapped, x_start, y_start, x_end, y_end, color, width, style);
}

void Gui_Draw_Rectangle(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
                        std::uint16_t y_end, std::uint16_t color, std::uint32_t fill,
                        std::uint32_t width) {
  core::rectangle(sink, core::kWrapped, x_start, y_start, x_end, y_end, color, fill, width);
}

void Gui_Draw_Circle(std::uint16_t x_centre, std::uint16_t y_centre, std::uint16_t radius,
                     std::uint16_t color, std::uint32_t fill, std::uint32_t width) {
  if (!core::circle(sink, core::kWrapped, x_centre, y_centre, radius, color, fill, width, false))
    std::puts(kCircleOffCanvasMessage);
}

void Gui_Draw_Char(std::uint16_t x, std::uint16_t y, std::uint8_t character, const GuiFont *font,
                   std::uint16_t background, std::uint16_t foreground) {
  if (font != nullptr) core::draw_char(sink, x, y, character, *font, tones(background, foreground));
}

void Gui_Draw_Str(std::uint16_t x_start, std::uint16_t y_start, const char *text,
                  const GuiFont *font, std::uint16_t background, std::uint16_t foreground) {
  if (font != nullptr)
    core::draw_str(sink, x_start, y_start, text, *font, tones(background, foreground));
}

void Gui_Draw_Num(std::uint16_t x, std::uint16_t y, std::int32_t number, const GuiFont *font,
                  std::uint16_t background, std::uint16_t foreground) {
  if (font != nullptr) core::draw_num(sink, x, y, number, *font, tones(background, foreground));
}

void Gui_draw_time(std::uint16_t x, std::uint16_t y, const GuiTime *time, const GuiFont *font,
                   std::uint16_t background, std::uint16_t foreground) {
  if (time == nullptr || font == nullptr) return;
  core::draw_time(sink, x, y, time->hour, time->minute, time->second, *font,
                  tones(background, foreground));
}
