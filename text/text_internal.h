// The text engine's inside: loaded faces (FreeType), their sizes with HarfBuzz fonts and glyph
// caches, and the state a TextFont handle shares with its copies.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include <hb.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "epd213/text.h"

namespace epd213::detail {

struct Library;

// A glyph image: 1 bit a pixel (mono, rows of (width + 7) / 8 bytes, top bit first) or 8-bit
// coverage (rows of width bytes), placed by left/top from the pen on the baseline.
struct GlyphImage {
  int left = 0;
  int top = 0;  // rows above the baseline to the image's first row
  int width = 0;
  int height = 0;
  bool coverage = false;
  std::vector<std::uint8_t> pixels;
};

struct Face;

// One face at one pixel size: its FreeType size, its HarfBuzz fonts (hinted for the mono target
// and for coverage) and the images of the glyphs drawn so far.
struct SizedFace {
  SizedFace(Face &face, int size) : face(face), size(size) {}
  SizedFace(const SizedFace &) = delete;
  SizedFace &operator=(const SizedFace &) = delete;
  ~SizedFace();

  Face &face;
  int size;
  FT_Size ft_size = nullptr;
  hb_font_t *hb_mono = nullptr;
  hb_font_t *hb_gray = nullptr;
  int ascent = 0;
  int descent = 0;
  int line_height = 0;
  std::unordered_map<std::uint32_t, GlyphImage> cache;  // key: glyph id, top bit: coverage
  std::size_t cache_bytes = 0;

  // Makes this size FreeType's current one for the face (HarfBuzz and glyph loads use it).
  void activate() const;
  hb_font_t *hb(bool coverage);
  // The image of glyph `id`, rendered on first use; nullptr when FreeType cannot render it.
  const GlyphImage *glyph(std::uint32_t id, bool coverage);
};

// One face of a font file, shared by every TextFont that uses it.
struct Face {
  Face() = default;
  Face(const Face &) = delete;
  Face &operator=(const Face &) = delete;
  ~Face();

  std::shared_ptr<Library> library;
  FT_Face ft = nullptr;
  std::string path;
  int index = 0;
  std::map<int, std::unique_ptr<SizedFace>> sizes;

  bool has(char32_t c) const { return FT_Get_Char_Index(ft, c) != 0; }
  // This face at `size` pixels, set up on first use; nullptr when FreeType refuses the size.
  SizedFace *at(int size);
};

// Opens face `index` of the file at `path` (shared when it is open already), or says why not.
Result<std::shared_ptr<Face>> open_face(const std::string &path, int index);
// The face fontconfig offers for character `c`, or nullptr.
std::shared_ptr<Face> system_face_for(char32_t c);

}  // namespace epd213::detail

namespace epd213 {

struct TextFont::State {
  const Font *builtin = nullptr;
  int size = 0;
  std::vector<std::shared_ptr<detail::Face>> faces;  // the font's own first, then the fallbacks
  std::vector<detail::SizedFace *> sized;            // faces[i] at `size`
  bool system_fallback = true;
  Rendering rendering = Rendering::mono;
  int threshold = 128;
  int builtin_ascent = 0;  // a bitmap font's baseline, from the top of its cell
  // Which face draws a character: an index into `sized`, or -1 for none. Bounded: it starts
  // again empty past kFaceOfLimit entries.
  std::unordered_map<char32_t, int> face_of;
  static constexpr std::size_t kFaceOfLimit = 8192;

  int face_for(char32_t c);
  bool add(std::shared_ptr<detail::Face> face);
};

namespace detail {
using FontState = TextFont::State;
}  // namespace detail

}  // namespace epd213
