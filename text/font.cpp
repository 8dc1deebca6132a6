// Loading faces: font files through FreeType, names and per-character fallback through
// fontconfig; sizes, HarfBuzz fonts and the glyph caches.
#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "text_internal.h"

namespace epd213 {
namespace detail {

// Owns one FreeType instance. A failed start leaves ft null, which library() turns into a null
// pointer for its caller. Copying is off because two owners would free the same handle twice.
struct Library {
  FT_Library ft = nullptr;
  Library() {
    if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
  }
  Library(const Library &) = delete;
  Library &operator=(const Library &) = delete;
  ~Library() {
    if (ft) FT_Done_FreeType(ft);
  }
};

namespace {

// Faces already open, by file and index, so that fonts and fallbacks share them.
std::mutex g_registry_mutex;
// The registry holds weak references, so it keeps nothing open itself: the library lives as long
// as some Face holds it, and library() starts a new one after the last is gone.
std::weak_ptr<Library> g_library;
// The path is compared as text, so two spellings of one file give two faces. An entry whose face
// has died stays here until open_face opens the same path and index again and overwrites it.
std::map<std::pair<std::string, int>, std::weak_ptr<Face>> g_faces;

// Called by open_face with g_registry_mutex held, which is what guards g_library.
std::shared_ptr<Library> library() {
  std::shared_ptr<Library> lib = g_library.lock();
  if (!lib) {
    // A failed instance is dropped without being stored, so the next call tries to start FreeType
    // again.
    lib = std::make_shared<Library>();
    if (!lib->ft) return nullptr;
    g_library = lib;
  }
  return lib;
}

// Font files store numbers big-endian. Building them from bytes gives the same result on every
// host and needs no alignment; each byte is widened before the shift so that the top one does not
// run into a sign bit.
std::uint32_t be32(const unsigned char *p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}
std::uint16_t be16(const unsigned char *p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// FreeType opens a TrueType or OpenType file without reading its tables, and only a glyph that
// lands in a missing part fails later. So a file whose table directory points past its end is
// taken as truncated here. Other formats are left to FreeType.
bool sfnt_truncated(std::FILE *file, long file_size, int face_index) {
  unsigned char head[12];
  if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(head, 1, 12, file) != 12) return false;
  // 64-bit sums: a table offset near 4 GiB must not wrap where long has 32 bits.
  const auto size = static_cast<std::uint64_t>(file_size);
  std::uint64_t offset = 0;
  if (std::memcmp(head, "ttcf", 4) == 0) {
    const std::uint32_t faces = be32(head + 8);
    if (face_index < 0 || static_cast<std::uint32_t>(face_index) >= faces) return false;
    unsigned char entry[4];
    if (std::fseek(file, 12 + 4L * face_index, SEEK_SET) != 0 || std::fread(entry, 1, 4, file) != 4)
      return true;
    offset = be32(entry);
    if (offset + 12 > size) return true;
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(head, 1, 12, file) != 12)
      return true;
  }
  const std::uint32_t tag = be32(head);
  if (tag != 0x00010000u && tag != be32(reinterpret_cast<const unsigned char *>("OTTO")) &&
      tag != be32(reinterpret_cast<const unsigned char *>("true")))
    return false;
  const unsigned tables = be16(head + 4);
  if (offset + 12 + std::uint64_t{16} * tables > size) return true;
  for (unsigned i = 0; i < tables; ++i) {
    unsigned char record[16];
    if (std::fread(record, 1, 16, file) != 16) return true;
    const std::uint64_t end = std::uint64_t{be32(record + 8)} + be32(record + 12);
    if (end > size) return true;
  }
  return false;
}

// What is wrong with the file at `path` before FreeType sees it, or success.
Error check_file(const std::string &path, int index) {
  const char *p = path.c_str();
  struct stat st = {};
  // The file is examined before it is opened so that the commonest mistakes get their own
  // messages. ENOTDIR means that a leading part of the path is not a directory, which to the user
  // is also a missing file.
  if (::stat(p, &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      return {Errc::file_not_found, "cannot read font '%s': no such file", p};
    return {Errc::file_unreadable, "cannot read font '%s': %s", p, std::strerror(errno)};
  }
  // On Linux fopen can open a directory for reading and only the reads then fail, so this needs a
  // test of its own.
  if (S_ISDIR(st.st_mode))
    return {Errc::file_unreadable, "cannot read font '%s': it is a directory, not a font file", p};
  std::FILE *file = std::fopen(p, "rb");
  if (!file) return {Errc::file_unreadable, "cannot read font '%s': %s", p, std::strerror(errno)};
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  // The outcome is collected in e instead of returned at once, so that fclose is reached on every
  // path. A default Error means success.
  Error e;
  if (size <= 0)
    e = {Errc::not_font, "cannot read font '%s': the file is empty", p};
  else if (sfnt_truncated(file, size, index))
    e = {Errc::bad_font, "cannot read font '%s': the file is truncated (its tables end past it)",
         p};
  std::fclose(file);
  return e;
}

}  // namespace

// The sizes must go first: FT_Done_Face frees the sizes still attached to the face, and a later
// FT_Done_Size in ~SizedFace would touch freed memory. The library member is released after this
// body, so FreeType is still running here.
Face::~Face() {
  sizes.clear();
  if (ft) FT_Done_Face(ft);
}

// The HarfBuzz fonts hold their own references to the FT_Face, and dropping them here lets
// FT_Done_Face in ~Face really close it. ft_size is null if Face::at failed to create it.
SizedFace::~SizedFace() {
  if (hb_mono) hb_font_destroy(hb_mono);
  if (hb_gray) hb_font_destroy(hb_gray);
  if (ft_size) FT_Done_Size(ft_size);
}

// An FT_Face has one active size at a time, shared by every SizedFace made from it. Whatever
// depends on the size, loading a glyph or shaping, must call this first or it would work at the
// size used last.
void SizedFace::activate() const {
  if (face.ft->size != ft_size) FT_Activate_Size(ft_size);
}

// Gives the HarfBuzz font for one rendering mode, made on first use and kept until the destructor.
// There are two because the load flags belong to the font, and hinting for one-bit output can
// change the advances.
hb_font_t *SizedFace::hb(bool coverage) {
  hb_font_t *&font = coverage ? hb_gray : hb_mono;
  if (!font) {
    // hb_ft_font_create_referenced takes its scale from the face's current size, so the size has
    // to be active before the call.
    activate();
    font = hb_ft_font_create_referenced(face.ft);
    hb_ft_font_set_load_flags(font, coverage ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
  }
  return font;
}

// Returns the rendered glyph from the cache, or loads, renders and stores it; nullptr if FreeType
// cannot, and then nothing is stored. The pointer holds only until a later call empties the cache,
// so use one image before asking for the next.
const GlyphImage *SizedFace::glyph(std::uint32_t id, bool coverage) {
  // The top bit keeps the two renderings of a glyph apart: glyph 5 is stored under 5 for one-bit
  // output and under 0x80000005 for coverage.
  const std::uint32_t key = id | (coverage ? 0x80000000u : 0u);
  if (auto found = cache.find(key); found != cache.end()) return &found->second;
  activate();
  const FT_Int32 flags = coverage ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
  if (FT_Load_Glyph(face.ft, id, flags) != 0) return nullptr;
  FT_GlyphSlot slot = face.ft->glyph;
  if (FT_Render_Glyph(slot, coverage ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
    return nullptr;
  const FT_Bitmap &bm = slot->bitmap;
  GlyphImage image;
  image.left = slot->bitmap_left;
  image.top = slot->bitmap_top;
  image.width = static_cast<int>(bm.width);
  image.height = static_cast<int>(bm.rows);
  // Taken from the bitmap FreeType delivered, not from the request: a glyph from a bitmap strike
  // can be one bit deep although coverage was asked for. paint() chooses its loop by this field.
  image.coverage = bm.pixel_mode == FT_PIXEL_MODE_GRAY;
  if (bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
    image.width = image.height = 0;  // colour or LCD images: nothing this glass can show
  }
  // Bytes per stored row, without padding: one per pixel for coverage, one per eight pixels
  // rounded up for one-bit images. A glyph 13 pixels wide takes 13 bytes or 2.
  const std::size_t row = image.coverage ? static_cast<std::size_t>(image.width)
                                         : static_cast<std::size_t>(image.width + 7) / 8;
  image.pixels.resize(row * static_cast<std::size_t>(image.height));
  for (int r = 0; r < image.height; ++r) {
    // FreeType may pad its rows, so the source advances by pitch while the copy is packed.
    const unsigned char *src = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
    std::copy(src, src + row, image.pixels.begin() + static_cast<std::ptrdiff_t>(r * row));
  }
  // The flat part of the cost makes even an empty image, such as a space, count towards the limit.
  const std::size_t bytes = image.pixels.size() + sizeof(GlyphImage) + 32;
  // A full cache is emptied as a whole, which ends the life of images handed out earlier. An image
  // larger than the limit is still stored, alone.
  if (cache_bytes + bytes > kGlyphCacheBytes) {
    cache.clear();
    cache_bytes = 0;
  }
  cache_bytes += bytes;
  return &cache.emplace(key, std::move(image)).first->second;
}

// Gives this face at a pixel size, creating it on first use, or nullptr if the face cannot do that
// size. The map owns the result through a unique_ptr, so the address stays good while the face
// lives, which FontState::add relies on.
SizedFace *Face::at(int size) {
  if (auto found = sizes.find(size); found != sizes.end()) return found->second.get();
  auto sized = std::make_unique<SizedFace>(*this, size);
  if (FT_New_Size(ft, &sized->ft_size) != 0) return nullptr;
  // FT_Set_Pixel_Sizes changes whichever size is active, so the new one is made active first;
  // otherwise another SizedFace would be resized. A failure below frees the new size through its
  // destructor.
  sized->activate();
  if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(size)) != 0) return nullptr;
  const FT_Size_Metrics &m = ft->size->metrics;
  // FreeType gives 26.6 fixed point, 64 units a pixel, with the descender negative. Ascent and
  // descent round up and the height rounds to nearest: 650, -150 and 800 give 11, 3 and 13. The
  // line height is then raised to 11 + 3 = 14 so that neighbouring lines do not overlap.
  sized->ascent = static_cast<int>((m.ascender + 63) >> 6);
  sized->descent = static_cast<int>((-m.descender + 63) >> 6);
  sized->line_height = static_cast<int>((m.height + 32) >> 6);
  sized->line_height = std::max(sized->line_height, sized->ascent + sized->descent);
  return sizes.emplace(size, std::move(sized)).first->second.get();
}

Result<std::shared_ptr<Face>> open_face(const std::string &path, int index) {
  const char *p = path.c_str();
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  if (auto found = g_faces.find({path, index}); found != g_faces.end())
    if (std::shared_ptr<Face> face = found->second.lock()) return face;
  if (Error e = check_file(path, index); !e.ok()) return e;
  auto face = std::make_shared<Face>();
  face->library = library();
  if (!face->library)
    return Error(Errc::out_of_memory, "cannot read font '%s': FreeType did not start", p);
  face->path = path;
  face->index = index;
  // FreeType takes a negative index as a probe and the high 16 bits as a variable instance:
  // neither names a face, so both are a face the file does not have.
  FT_Error error = 0;
  if (index >= 0 && index <= 0xFFFF) {
    error = FT_New_Face(face->library->ft, p, index, &face->ft);
  } else if (error = FT_New_Face(face->library->ft, p, -1, &face->ft); error == 0) {
    FT_Done_Face(face->ft);
    error = FT_Err_Invalid_Argument;
  }
  if (error == FT_Err_Unknown_File_Format)
    return Error(Errc::not_font, "cannot read font '%s': not a font file FreeType knows", p);
  if (error == FT_Err_Invalid_Argument) {
    face->ft = nullptr;
    FT_Face probe = nullptr;
    long faces = 0;
    if (FT_New_Face(face->library->ft, p, -1, &probe) == 0) {
      faces = probe->num_faces;
      FT_Done_Face(probe);
    }
    return Error(Errc::not_font, "cannot read font '%s': it has no face %d (it has %ld)", p, index,
                 faces);
  }
  if (error == FT_Err_Out_Of_Memory)
    return Error(Errc::out_of_memory, "cannot read font '%s': out of memory", p);
  if (error != 0) {
    face->ft = nullptr;
    return Error(Errc::bad_font, "cannot read font '%s': the file is damaged (FreeType error %d)",
                 p, error);
  }
  if (!FT_IS_SCALABLE(face->ft) && face->ft->num_fixed_sizes == 0)
    return Error(Errc::bad_font, "cannot read font '%s': it has neither outlines nor bitmaps", p);
  // The missing-glyph box must load: a damaged outline table shows here already.
  if (FT_IS_SCALABLE(face->ft)) {
    if (FT_Set_Pixel_Sizes(face->ft, 0, 16) != 0 ||
        FT_Load_Glyph(face->ft, 0, FT_LOAD_TARGET_MONO) != 0)
      return Error(Errc::bad_font, "cannot read font '%s': its glyphs do not load (damaged)", p);
  }
  g_faces[{path, index}] = face;
  return face;
}

namespace {

// fontconfig's configuration and font list, our own (not the process's default one, which
// fontconfig never frees), loaded on first use and freed at exit.
struct FontconfigConfig {
  // Null if fontconfig could not load; callers ask fontconfig_ready() before they look anything
  // up.
  FcConfig *config = FcInitLoadConfigAndFonts();
  FontconfigConfig() = default;
  FontconfigConfig(const FontconfigConfig &) = delete;
  FontconfigConfig &operator=(const FontconfigConfig &) = delete;
  ~FontconfigConfig() {
    if (config) FcConfigDestroy(config);
  }
};

// A function-local static is built once, on the first call, even with several threads. A program
// that looks up no font thus does not pay for loading the font list.
FcConfig *fontconfig() {
  static const FontconfigConfig kConfig;
  return kConfig.config;
}

bool fontconfig_ready() { return fontconfig() != nullptr; }

// Returns the n-th value of a property as a copy, so it outlives the pattern. A missing value and
// an n past the last both give an empty string, which ends the family loop in TextFont::find.
std::string pattern_string(FcPattern *pattern, const char *object, int n = 0) {
  FcChar8 *value = nullptr;
  if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char *>(value);
}

// Compares byte by byte, ignoring case; a letter that takes several UTF-8 bytes is not folded as
// one letter. The casts matter because tolower is undefined for negative values.
bool same_name(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// fontconfig's best match for `pattern` (taken over): its file and face index.
std::optional<std::pair<std::string, int>> match(FcPattern *pattern, FcPattern **matched) {
  // FcFontMatch expects both substitutions beforehand: first the configuration's rules, then
  // defaults for whatever the pattern leaves open.
  FcConfigSubstitute(fontconfig(), pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern *found = FcFontMatch(fontconfig(), pattern, &result);
  // The caller's pattern ends here whether or not there was a match, so anything needed from it
  // must be read before the call.
  FcPatternDestroy(pattern);
  if (!found) return std::nullopt;
  const std::string file = pattern_string(found, FC_FILE);
  int index = 0;
  FcPatternGetInteger(found, FC_INDEX, 0, &index);
  // Without a file there is nothing to open. The match is freed here and *matched stays as it was;
  // on success it passes to the caller, who must destroy it.
  if (file.empty()) {
    FcPatternDestroy(found);
    return std::nullopt;
  }
  *matched = found;
  return std::make_pair(file, index & 0xFFFF);  // the high bits name a variable instance
}

}  // namespace

// Finds an installed scalable font that has the character. Every failure, from fontconfig not
// starting to a file that does not open, gives nullptr, and FontState::face_for then treats the
// character as missing.
std::shared_ptr<Face> system_face_for(char32_t c) {
  if (!fontconfig_ready()) return nullptr;
  FcPattern *pattern = FcPatternCreate();
  FcCharSet *set = FcCharSetCreate();
  FcCharSetAddChar(set, c);
  FcPatternAddCharSet(pattern, FC_CHARSET, set);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // The pattern keeps its own reference to the set, so ours can go at once.
  FcCharSetDestroy(set);
  FcPattern *found = nullptr;
  const auto file = match(pattern, &found);
  if (!file) return nullptr;
  FcCharSet *has = nullptr;
  // fontconfig returns the nearest font even if it lacks the character, so the coverage is checked
  // before a file is opened. The set belongs to found and must be read before that is destroyed.
  const bool covers = FcPatternGetCharSet(found, FC_CHARSET, 0, &has) == FcResultMatch &&
                      FcCharSetHasChar(has, c) == FcTrue;
  FcPatternDestroy(found);
  if (!covers) return nullptr;
  Result<std::shared_ptr<Face>> face = open_face(file->first, file->second);
  if (!face.ok() || !(*face)->has(c)) return nullptr;
  return *face;
}

}  // namespace detail

namespace {

int first_ink_row_below(const Font &font, unsigned code) {
  // The row below the lowest ink of a glyph: the baseline of a bitmap font from its 'H'.
  const std::uint8_t *bits = glyph(font, code);
  const unsigned row = glyph_row_bytes(font.width);
  // Rows are walked downwards, so the last one with ink wins: ink in rows 3 to 12 gives 13. A
  // blank glyph gives 0, which the TextFont constructor replaces.
  int below = 0;
  for (int r = 0; r < font.height; ++r)
    for (unsigned b = 0; b < row; ++b)
      if (bits[r * row + b] != 0) below = r + 1;
  return below;
}

Error size_error(int size) {
  return {Errc::invalid_argument, "bad text size %d pixels (%d to %d)", size, kMinTextSize,
          kMaxTextSize};
}

}  // namespace

int TextFont::State::face_for(char32_t c) {
  if (auto found = face_of.find(c); found != face_of.end()) return found->second;
  if (face_of.size() >= kFaceOfLimit) face_of.clear();
  int index = -1;
  for (std::size_t i = 0; i < faces.size() && index < 0; ++i)
    if (faces[i]->has(c)) index = static_cast<int>(i);
  if (index < 0 && system_fallback) {
    if (std::shared_ptr<detail::Face> face = detail::system_face_for(c)) {
      const auto known = std::find(faces.begin(), faces.end(), face);
      if (known != faces.end()) {
        index = static_cast<int>(known - faces.begin());
      } else if (add(face)) {
        index = static_cast<int>(faces.size() - 1);
      }
    }
  }
  face_of.emplace(c, index);
  return index;
}

bool TextFont::State::add(std::shared_ptr<detail::Face> face) {
  detail::SizedFace *s = face->at(size);
  if (!s) return false;
  faces.push_back(std::move(face));
  sized.push_back(s);
  return true;
}

TextFont::TextFont(std::shared_ptr<State> state) : state_(std::move(state)) {}

TextFont::State &state_of(const TextFont &font) { return *font.state_; }

TextFont::TextFont(const Font &builtin) : state_(std::make_shared<State>()) {
  state_->builtin = &builtin;
  state_->size = builtin.height;
  state_->system_fallback = false;
  state_->builtin_ascent = builtin.table ? first_ink_row_below(builtin, 'H') : 0;
  if (state_->builtin_ascent == 0) state_->builtin_ascent = builtin.height;
}

Result<TextFont> TextFont::load(const std::string &path, int size, int face_index) {
  if (size < kMinTextSize || size > kMaxTextSize) return size_error(size);
  Result<std::shared_ptr<detail::Face>> face = detail::open_face(path, face_index);
  if (!face.ok()) return face.error();
  auto state = std::make_shared<State>();
  state->size = size;
  if (!state->add(*face))
    return Error(Errc::not_font, "cannot use font '%s' at %d pixels: it has no such size",
                 path.c_str(), size);
  return TextFont(std::move(state));
}

Result<TextFont> TextFont::find(const std::string &pattern, int size) {
  if (size < kMinTextSize || size > kMaxTextSize) return size_error(size);
  const char *p = pattern.c_str();
  if (!detail::fontconfig_ready())
    return Error(Errc::file_not_found, "cannot look up font '%s': fontconfig did not start", p);
  FcPattern *parsed = FcNameParse(reinterpret_cast<const FcChar8 *>(p));
  if (!parsed)
    return Error(Errc::invalid_argument, "bad font name '%s' (FAMILY or FAMILY:STYLE)", p);
  const std::string family = detail::pattern_string(parsed, FC_FAMILY);
  if (family.empty()) {
    FcPatternDestroy(parsed);
    return Error(Errc::invalid_argument, "bad font name '%s' (FAMILY or FAMILY:STYLE)", p);
  }
  FcPattern *found = nullptr;
  const auto file = detail::match(parsed, &found);
  if (!file) return Error(Errc::file_not_found, "no font matches '%s'; fc-list lists them", p);
  bool same = false;
  for (int n = 0; !same; ++n) {
    const std::string name = detail::pattern_string(found, FC_FAMILY, n);
    if (name.empty()) break;
    same = detail::same_name(name, family);
  }
  const std::string offered = detail::pattern_string(found, FC_FAMILY);
  FcPatternDestroy(found);
  if (!same)
    return Error(Errc::file_not_found,
                 "no font family '%s' is installed (the nearest is '%s'); fc-list lists them",
                 family.c_str(), offered.c_str());
  return load(file->first, size, file->second);
}

// Appends the other font's faces in their order, at this font's size and not the other's. Faces
// are shared by open_face, so comparing pointers finds duplicates, and adding a font to itself
// changes nothing.
Error TextFont::add_fallback(const TextFont &other) {
  if (state_->builtin || other.state_->builtin)
    return {Errc::invalid_argument, "a built-in bitmap font takes no fallback faces"};
  for (const std::shared_ptr<detail::Face> &face : other.state_->faces) {
    if (std::find(state_->faces.begin(), state_->faces.end(), face) != state_->faces.end())
      continue;
    if (!state_->add(face))
      return {Errc::not_font, "cannot use font '%s' at %d pixels", face->path.c_str(),
              state_->size};
  }
  // Characters recorded as missing or given to another face may now be covered by the new ones.
  state_->face_of.clear();
  return {};
}

void TextFont::set_system_fallback(bool on) {
  if (state_->builtin) return;
  state_->system_fallback = on;
  // Characters recorded as missing must be looked up again under the new setting.
  state_->face_of.clear();
}

Error TextFont::set_rendering(Rendering rendering, int threshold) {
  if (rendering != Rendering::mono && rendering != Rendering::threshold &&
      rendering != Rendering::dither)
    return {Errc::invalid_argument, "bad rendering %d (mono, threshold or dither)",
            static_cast<int>(rendering)};
  if (threshold < 1 || threshold > 255)
    return {Errc::invalid_argument, "bad coverage threshold %d (1 to 255)", threshold};
  state_->rendering = rendering;
  state_->threshold = threshold;
  return {};
}

bool TextFont::builtin() const { return state_->builtin != nullptr; }
int TextFont::size() const { return state_->size; }
// A loaded font takes its metrics from the first face alone, so fallback faces do not change the
// line spacing. That face exists because load() fails when it cannot be added.
int TextFont::ascent() const {
  return state_->builtin ? state_->builtin_ascent : state_->sized.front()->ascent;
}
int TextFont::descent() const {
  return state_->builtin ? state_->builtin->height - state_->builtin_ascent
                         : state_->sized.front()->descent;
}
int TextFont::line_height() const {
  return state_->builtin ? state_->builtin->height : state_->sized.front()->line_height;
}
std::string TextFont::family() const {
  if (state_->builtin) return "built-in";
  // FreeType leaves the name null when the font has none.
  const char *name = state_->faces.front()->ft->family_name;
  return name ? name : "";
}
std::string TextFont::style() const {
  if (state_->builtin) return "";
  const char *name = state_->faces.front()->ft->style_name;
  return name ? name : "";
}
std::string TextFont::file() const { return state_->builtin ? "" : state_->faces.front()->path; }
Rendering TextFont::rendering() const { return state_->rendering; }
int TextFont::threshold() const { return state_->threshold; }

}  // namespace epd213
