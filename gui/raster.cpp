// The drawing core. Every pixel ends in put().
#include "raster.h"

#include <algorithm>

namespace epd213::detail {

// Only the Layout part is overwritten here, so the limits, origin and steps describe the previous
// layout until update_transform() runs.
void assign(Raster &r, const Layout &layout) {
  static_cast<Layout &>(r) = layout;
  update_transform(r);
}

// A null buffer is accepted: the limits become 0 and put() drops every pixel until a buffer is
// selected.
void select(Raster &r, std::uint8_t *buffer) {
  r.buffer = buffer;
  update_transform(r);
}

// Unlike init(), this keeps width and height. Turning a 122 x 250 raster from 0 to 90 leaves them
// so, and both limits become 122.
void set_rotate(Raster &r, std::uint16_t rotate) {
  if (!is_rotation(rotate)) return;
  r.rotate = rotate;
  update_transform(r);
}

void set_mirror(Raster &r, std::uint8_t mirror) {
  if (mirror > 3) return;
  r.mirror = mirror;
  update_transform(r);
}

void clear(Raster &r, std::uint8_t byte) {
  if (r.buffer == nullptr) return;
  std::memset(r.buffer, byte, std::size_t{r.rows} * r.bytes_per_row);
}

void copy(Raster &r, const std::uint8_t *source) {
  if (r.buffer == nullptr || source == nullptr) return;
  const std::size_t count = std::size_t{r.rows} * r.bytes_per_row;
  for (std::size_t i = 0; i < count; ++i) r.buffer[i] = source[i];
}

void draw_bits(Raster &r, std::int64_t x, std::int64_t y, const std::uint8_t *bits,
               std::uint32_t width, std::uint32_t height, Tones tones, GlyphLayout layout) {
  const std::size_t row_bytes = glyph_row_bytes(width);
  const bool rows_along_x = layout == GlyphLayout::rows_along_x;
  // Only the rows and columns that land on the canvas are visited.
  const std::int64_t row_at = rows_along_x ? x : y;
  const std::int64_t col_at = rows_along_x ? y : x;
  const std::int64_t row_room = rows_along_x ? r.width : r.height;
  const std::int64_t col_room = rows_along_x ? r.height : r.width;
  // A picture starting before the canvas skips its hidden part: row_at = -3 gives first_row = 3.
  // Entirely off the canvas, last_row is not above first_row and the loop never runs.
  const std::int64_t first_row = std::max<std::int64_t>(0, -row_at);
  const std::int64_t last_row = std::min<std::int64_t>(height, row_room - row_at);
  const std::int64_t first_col = std::max<std::int64_t>(0, -col_at);
  const std::int64_t last_col = std::min<std::int64_t>(width, col_room - col_at);
  // Row `row`, column k lands at (row_at + row, col_at + k) along (row axis, column axis).
  for (std::int64_t row = first_row; row < last_row; ++row) {
    const std::uint8_t *line = bits + static_cast<std::size_t>(row) * row_bytes;
    // The cast cannot wrap, because first_row keeps row_at + row at 0 or more and last_row keeps
    // it below the logical size.
    const auto row_pos = static_cast<std::uint32_t>(row_at + row);
    for (std::int64_t k = first_col; k < last_col; ++k) {
      // For example, k = 10 tests mask 0x20 of line[1].
      const bool ink = (line[k / 8] & (kPixelMsb >> (k % 8))) != 0;
      if (!ink && tones.transparent) continue;
      const auto col_pos = static_cast<std::uint32_t>(col_at + k);
      const std::uint16_t color = ink ? tones.ink : tones.paper;
      if (rows_along_x) {
        put(r, row_pos, col_pos, color);
      } else {
        put(r, col_pos, row_pos, color);
      }
    }
  }
}

}  // namespace epd213::detail
