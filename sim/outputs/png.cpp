#include "epdsim/png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef EPDSIM_PNG_OWN_NAMESPACE
#include <dlfcn.h>
#endif

namespace epdsim {

namespace {

// The libpng functions the writer calls, reached through a table so that the kernel door's copy
// of this writer can take them from a libpng of its own (below).
#define EPDSIM_LIBPNG_FUNCTIONS(F) \
  F(png_create_write_struct)       \
  F(png_create_info_struct)        \
  F(png_destroy_write_struct)      \
  F(png_set_longjmp_fn)            \
  F(png_set_write_fn)              \
  F(png_get_io_ptr)                \
  F(png_set_IHDR)                  \
  F(png_set_PLTE)                  \
  F(png_set_filter)                \
  F(png_set_compression_level)     \
  F(png_write_info)                \
  F(png_write_row)                 \
  F(png_write_end)

struct Libpng {
// NOLINTNEXTLINE(bugprone-macro-parentheses): `name` declares the member, it is no expression
#define EPDSIM_LIBPNG_MEMBER(name) decltype(&::name) name = nullptr;
  EPDSIM_LIBPNG_FUNCTIONS(EPDSIM_LIBPNG_MEMBER)
#undef EPDSIM_LIBPNG_MEMBER
  std::string error;  // why there is no libpng, when there is none
};

#ifdef EPDSIM_PNG_OWN_NAMESPACE
// The kernel door runs inside any program, and a program may export symbols of its own under
// zlib's names: the `node` binary exports its own zlib (a fork of it, whose deflate compresses
// differently), so a libpng loaded beside the door binds `deflate` and `crc32` to node's and the
// run's PNG bytes differ from every other program's. The door's own symbols cannot be taken
// (its version script keeps them local, -Bsymbolic binds its entry points to itself), but
// libpng's lookups are libpng's: they search the program first. So the door links no libpng; it
// loads one, with its zlib and C library, into a link-map namespace of its own (dlmopen), where
// nothing of the program is visible, and calls it through this table. RTLD_DEEPBIND would not
// do: a libpng the program has already loaded keeps the bindings it has, and the sanitizers
// refuse it. In the namespace libpng uses its own C library, so it gets no FILE of ours: the
// bytes go out through write_to / flush_to below, and the longjmp it jumps with is ours.
#define EPDSIM_STRING(x)    EPDSIM_STRING_OF(x)
#define EPDSIM_STRING_OF(x) #x
constexpr const char *kLibpngName = "libpng" EPDSIM_STRING(PNG_LIBPNG_VER_MAJOR)
    EPDSIM_STRING(PNG_LIBPNG_VER_MINOR) ".so." EPDSIM_STRING(PNG_LIBPNG_VER_SONUM);

Libpng load_libpng() {
  Libpng lib;
  void *handle = dlmopen(LM_ID_NEWLM, kLibpngName, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *why = dlerror();
    lib.error = std::string("cannot load ") + kLibpngName + (why ? std::string(": ") + why : "");
    return lib;
  }
  // Loaded for the life of the process: the door writes pictures until its last exit handler.
  const auto find = [&](const char *name, auto &function) {
    void *address = dlsym(handle, name);
    if (!address && lib.error.empty()) lib.error = std::string(kLibpngName) + " lacks " + name;
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof function);
  };
#define EPDSIM_LIBPNG_FIND(name) find(#name, lib.name);
  EPDSIM_LIBPNG_FUNCTIONS(EPDSIM_LIBPNG_FIND)
#undef EPDSIM_LIBPNG_FIND
  return lib;
}

const Libpng &libpng() {
  static const Libpng kLoaded = load_libpng();
  return kLoaded;
}
#else
const Libpng &libpng() {
  static const Libpng kDirect = [] {
    Libpng direct;
#define EPDSIM_LIBPNG_DIRECT(name) direct.name = &::name;
    EPDSIM_LIBPNG_FUNCTIONS(EPDSIM_LIBPNG_DIRECT)
#undef EPDSIM_LIBPNG_DIRECT
    return direct;
  }();
  return kDirect;
}
#endif

void write_to(png_structp png, png_bytep data, size_t length) {
  // A short write shows in the file's error flag, which write_png checks.
  std::fwrite(data, 1, length, static_cast<FILE *>(libpng().png_get_io_ptr(png)));
}

void flush_to(png_structp png) { std::fflush(static_cast<FILE *>(libpng().png_get_io_ptr(png))); }

// The libpng calls of write_png. libpng reports an error by longjmp back to the setjmp here,
// so this function owns nothing a jump could leave half made: the caller holds the file, the
// palette and the row buffer. False when libpng failed.
bool write_rows(const Libpng &lib, png_structp png, png_infop info, FILE *file, int width,
                int height, int depth, int colour_type, const png_color *colours, int colour_count,
                png_byte *packed, size_t row_bytes, const PngRow &row) {
  if (setjmp(*lib.png_set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf)))) return false;
  lib.png_set_write_fn(png, file, write_to, flush_to);
  lib.png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                   depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                   PNG_FILTER_TYPE_DEFAULT);
  if (colour_count > 0) lib.png_set_PLTE(png, info, colours, colour_count);
  if (depth < 8) {
    lib.png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    lib.png_set_compression_level(png, 1);
  }
  lib.png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    std::fill(packed, packed + row_bytes, png_byte{0});
    row(y, packed);
    lib.png_write_row(png, packed);
  }
  lib.png_write_end(png, info);
  return true;
}

}  // namespace

Error write_png(const std::string &path, int width, int height, int depth, int channels,
                const std::vector<PngColour> &palette, const PngRow &row) {
  const bool valid = width > 0 && height > 0 &&
                     (depth == 1 || depth == 2 || depth == 4 || depth == 8) &&
                     (channels == 1 || (channels == 3 && depth == 8 && palette.empty()));
  if (!valid) return Error("cannot write " + path + ": no such PNG format");
  const Libpng &lib = libpng();
  if (!lib.error.empty()) return Error("cannot write " + path + ": " + lib.error);
  std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) return Error("cannot write " + path);
  png_structp png = lib.png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? lib.png_create_info_struct(png) : nullptr;
  if (!info) {
    lib.png_destroy_write_struct(&png, nullptr);
    return Error("cannot write " + path + ": out of memory");
  }
  const size_t row_bytes = (static_cast<size_t>(width) * depth * channels + 7) / 8;
  std::vector<png_byte> packed(row_bytes);
  std::vector<png_color> colours;
  colours.reserve(palette.size());
  for (const PngColour &c : palette) colours.push_back({c.r, c.g, c.b});
  const int colour_type = !palette.empty() ? PNG_COLOR_TYPE_PALETTE
                          : channels == 3  ? PNG_COLOR_TYPE_RGB
                                           : PNG_COLOR_TYPE_GRAY;
  const bool written =
      write_rows(lib, png, info, file.get(), width, height, depth, colour_type, colours.data(),
                 static_cast<int>(colours.size()), packed.data(), row_bytes, row);
  lib.png_destroy_write_struct(&png, &info);
  if (!written || std::fflush(file.get()) != 0 || std::ferror(file.get()))
    return Error("cannot write " + path);
  return {};
}

Error write_png(const std::string &path, const Image &image) {
  const size_t row_bytes = static_cast<size_t>(image.width) * image.channels;
  if (image.pixels.size() < row_bytes * static_cast<size_t>(std::max(image.height, 0)))
    return Error("cannot write " + path + ": the image is short of pixels");
  return write_png(path, image.width, image.height, 8, image.channels, {},
                   [&](int y, uint8_t *out) {
                     const uint8_t *from = image.pixels.data() + row_bytes * y;
                     std::copy(from, from + row_bytes, out);
                   });
}

}  // namespace epdsim
