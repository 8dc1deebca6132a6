// The C drawing functions: the drawing core applied to the global record `Image`, on its wrapped
// edges (raster.h), with 255 as a text background meaning transparent. Every call starts from
// current(), which takes Image as it is.
#include "epd_gui.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace core = epd213::detail;

GuiImage Image;

namespace gui_detail {

core::Raster sink;

// Image and the core's record are laid out alike, so that current() compares them as bytes.
static_assert(offsetof(GuiImage, buffer) == offsetof(core::Layout, buffer) &&
              offsetof(GuiImage, width) == offsetof(core::Layout, width) &&
              offsetof(GuiImage, height) == offsetof(core::Layout, height) &&
              offsetof(GuiImage, buffer_width) == offsetof(core::Layout, buffer_width) &&
              offsetof(GuiImage, buffer_height) == offsetof(core::Layout, buffer_height) &&
              offsetof(GuiImage, color) == offsetof(core::Layout, color) &&
              offsetof(GuiImage, rotate) == offsetof(core::Layout, rotate) &&
              offsetof(GuiImage, mirror) == offsetof(core::Layout, mirror) &&
              offsetof(GuiImage, bytes_per_row) == offsetof(core::Layout, bytes_per_row) &&
              offsetof(GuiImage, rows) == offsetof(core::Layout, rows) &&
              sizeof(GuiImage) == sizeof(core::Layout));

void rederive() {
  core::Layout layout;
  std::memcpy(&layout, &Image, sizeof layout);
  core::assign(sink, layout);
}

}  // namespace gui_detail

namespace {

using gui_detail::current;
using gui_detail::sink;

// Shows the record the core has made as Image.
void publish() {
  std::memcpy(&Image, static_cast<const core::Layout *>(&sink), gui_detail::kRecordBytes);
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
  core::select(current(), buffer);
  publish();
}
void Gui_SetRotate(std::uint16_t rotate) {
  core::set_rotate(current(), rotate);
  publish();
}
void Gui_SetMirror(std::uint8_t mirror) {
  core::set_mirror(current(), mirror);
  publish();
}

void Gui_Clear(std::uint16_t color) {
  core::clear(current(), static_cast<std::uint8_t>(color & 0xFF));
}

void Gui_ClearWindows(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
                      std::uint16_t y_end, std::uint16_t color) {
  core::fill_window(current(), x_start, y_start, x_end, y_end, color);
}

void Gui_DrawBitMap(const std::uint8_t *source) { core::copy(current(), source); }

void Gui_Draw_Point(std::uint16_t x, std::uint16_t y, std::uint16_t color, std::uint32_t size,
                    std::uint32_t style) {
  core::dot(current(), core::kWrapped, x, y, color, size, style);
}

void Gui_Draw_Line(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
                   std::uint16_t y_end, std::uint16_t color, std::uint32_t width,
                   std::uint32_t style) {
  core::line(current(), core::kWrapped, x_start, y_start, x_end, y_end, color, width, style);
}

void Gui_Draw_Rectangle(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
                        std::uint16_t y_end, std::uint16_t color, std::uint32_t fill,
                        std::uint32_t width) {
  core::rectangle(current(), core::kWrapped, x_start, y_start, x_end, y_end, color, fill, width);
}

void Gui_Draw_Circle(std::uint16_t x_centre, std::uint16_t y_centre, std::uint16_t radius,
                     std::uint16_t color, std::uint32_t fill, std::uint32_t width) {
  if (!core::circle(current(), core::kWrapped, x_centre, y_centre, radius, color, fill, width,
                    false))
    std::puts(kCircleOffCanvasMessage);
}

void Gui_Draw_Char(std::uint16_t x, std::uint16_t y, std::uint8_t character, const GuiFont *font,
                   std::uint16_t background, std::uint16_t foreground) {
  if (font != nullptr)
    core::draw_char(current(), x, y, character, *font, tones(background, foreground));
}

void Gui_Draw_Str(std::uint16_t x_start, std::uint16_t y_start, const char *text,
                  const GuiFont *font, std::uint16_t background, std::uint16_t foreground) {
  if (font != nullptr)
    core::draw_str(current(), x_start, y_start, text, *font, tones(background, foreground));
}

void Gui_Draw_Num(std::uint16_t x, std::uint16_t y, std::int32_t number, const GuiFont *font,
                  std::uint16_t background, std::uint16_t foreground) {
  if (font != nullptr)
    core::draw_num(current(), x, y, number, *font, tones(background, foreground));
}

void Gui_draw_time(std::uint16_t x, std::uint16_t y, const GuiTime *time, const GuiFont *font,
                   std::uint16_t background, std::uint16_t foreground) {
  if (time == nullptr || font == nullptr) return;
  core::draw_time(current(), x, y, time->hour, time->minute, time->second, *font,
                  tones(background, foreground));
}
