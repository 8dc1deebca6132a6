/*
 * Turns whatever Python hands over as a picture into a 1-bit Bitmap or a Frame for the glass.
 * Paths, file objects and encoded PNG or JPEG bytes go to the C++ loader with the GIL released;
 * objects in memory are first read into Pixels, which holds either exact 1-bit data or grey
 * levels. A 1-bit picture that already has the target size is passed on untouched, and the rest
 * goes through from_gray(). For a shape with more than one plane, a colour path is tried before
 * these. Bitmaps keep a set bit as black while packed Python bytes keep it as white, so bits are
 * inverted where the two meet.
 */
#include "pictures.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings.h"
#include "epd213/canvas.h"
#include "errors.h"

namespace epd213::python {

namespace {

using Gray = GrayPixels;

// A picture's pixels: 1-bit (a set bit black), or grey levels.
struct Pixels {
  // Says which of the two below is filled: bits when true, gray when false. The other stays empty,
  // so test this before reading either.
  bool one_bit = false;
  Bitmap bits;
  Gray gray;
};

// [[noreturn]] lets a function such as pixels_of() end in this call without a return statement
// after it.
[[noreturn]] void type_error(const std::string &message) { throw py::type_error(message); }
[[noreturn]] void value_error(const std::string &message) { throw py::value_error(message); }

// Takes the sizes as long long, so callers can test what Python gave before narrowing it to int. A
// bad size becomes ValueError; any other error keeps its code in a Failure.
void check_size(long long width, long long height, const char *what) {
  const Error e = check_picture_size(width, height, what);
  if (e.code() == Errc::invalid_argument) value_error(e.message());
  if (!e.ok()) throw Failure(e);
}

// Pixels of `channels` 8-bit samples (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA): row y at `row(y)`,
// pixels `column` bytes apart, samples `sample` apart.
template <typename Row>
Gray gray_of(Row row, int width, int height, int channels, Py_ssize_t column, Py_ssize_t sample) {
  // `row` is a callable, not a pointer and a step, so one loop serves both contiguous memory and
  // Pillow's table of row pointers. The result is packed tightly, width levels a row, whatever the
  // spacing of the source.
  Gray gray;
  gray.width = width;
  gray.height = height;
  // The cast comes first so that the product is computed in size_t, not in int.
  gray.levels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    gray_levels(row(y), width, channels, column, sample,
                gray.levels.data() + static_cast<std::size_t>(y) * width);
  return gray;
}

// For memory with a fixed step between rows. The steps are signed: an array flipped in numpy has a
// negative row step, and data then points at the row shown first.
Gray gray_of(const std::uint8_t *data, int width, int height, int channels, Py_ssize_t row,
             Py_ssize_t column, Py_ssize_t sample) {
  return gray_of([data, row](int y) { return data + y * row; }, width, height, channels, column,
                 sample);
}

// Lets a 1-bit picture take the grey path when it must be scaled or have its levels changed: black
// becomes 0 and white 255.
Gray gray_of(const Bitmap &bits) {
  Gray gray;
  gray.width = bits.width;
  gray.height = bits.height;
  gray.levels.resize(static_cast<std::size_t>(bits.width) * bits.height);
  // The running pointer depends on the loops going row by row, left to right; swapping them would
  // transpose the picture.
  std::uint8_t *out = gray.levels.data();
  for (int y = 0; y < bits.height; ++y)
    for (int x = 0; x < bits.width; ++x) *out++ = bits.black(x, y) ? 0 : 255;
  return gray;
}

// Rows of packed bits, most significant first, `white_set`: a set bit is white.
Bitmap bits_of(const std::uint8_t *data, int width, int height, Py_ssize_t row, bool white_set) {
  // Copies whole bytes, so each source row must have row_bytes() readable bytes. The unused bits
  // after the last pixel come along: at 250 pixels a row has 32 bytes, and the last 6 bits mean
  // nothing.
  Bitmap bits(width, height);
  const std::size_t row_bytes = bits.row_bytes();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t *in = data + y * row;
    std::uint8_t *out = bits.bits.data() + y * row_bytes;
    for (std::size_t i = 0; i < row_bytes; ++i)
      out[i] = white_set ? static_cast<std::uint8_t>(~in[i]) : in[i];
  }
  return bits;
}

// One byte a pixel, non-zero white (bool arrays).
Bitmap bits_of_bools(const std::uint8_t *data, int width, int height, Py_ssize_t row,
                     Py_ssize_t column) {
  // Only black pixels are written below, so this relies on a new Bitmap being white throughout.
  Bitmap bits(width, height);
  for (int y = 0; y < height; ++y) {
    // Rows and pixels are found by their steps, so slices and transposed arrays need no copy
    // first.
    const std::uint8_t *p = data + y * row;
    for (int x = 0; x < width; ++x, p += column)
      if (*p == 0) bits.set(x, y, Color::black);
  }
  return bits;
}

// 32-bit samples of 16-bit grey (PIL's mode "I", as it opens 16-bit PNG files), scaled to 8
// bits with rounding as the PNG loader does.
Gray gray_of_words(const std::uint8_t *data, int width, int height) {
  // Expects width * height samples without gaps, as tobytes() gives them for mode "I".
  Gray gray;
  gray.width = width;
  gray.height = height;
  gray.levels.resize(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < gray.levels.size(); ++i) {
    std::int32_t v;
    // Copied, not read through an int pointer, because a byte buffer promises no alignment for
    // 32-bit values.
    std::memcpy(&v, data + i * sizeof v, sizeof v);
    // Mode "I" is signed and 32 bits wide. Without the clamp 70000 or -1 would wrap in the cast to
    // a byte; with it the product below stays at or under 16711425 and fits an int.
    v = std::clamp<std::int32_t>(v, 0, 65535);
    // Adding 32767, half the divisor, rounds to the nearest level: 128 gives 65407 / 65535 = 0,
    // 129 gives 65662 / 65535 = 1, and 65535 gives 255.
    gray.levels[i] = static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
  }
  return gray;
}

// The row pointers of a PIL image's pixels, where this Pillow shows them
// (ImagingCore.unsafe_ptrs, which Pillow's own PyAccess reads): "image8" for modes "1" and "L",
// one byte a pixel, "1" as 0 or 255; "image32" for "RGB" and "RGBA", four bytes a pixel (R, G,
// B, then A or padding). nullptr where it does not; then tobytes() serves.
const std::uint8_t *const *pil_rows(const py::object &image, const char *kind = "image8") {
  // The rows belong to the image: the caller must keep it alive and unchanged while it reads them.
  // pil_pixels() does so by holding the image and the GIL throughout.
  try {
    // Pillow opens files lazily; load() makes it decode the pixels, without which there would be
    // no rows to point at.
    image.attr("load")();
    const py::object core = image.attr("im");
    if (!py::hasattr(core, "unsafe_ptrs")) return nullptr;
    for (const py::handle &entry : core.attr("unsafe_ptrs")) {
      const auto pair = entry.cast<py::tuple>();
      if (pair[0].cast<std::string>() == kind) {
        const auto address = pair[1].cast<std::uintptr_t>();
        // A null address counts as "not shown", so the caller takes the tobytes() way and never
        // follows it.
        if (address == 0) return nullptr;
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the address Pillow hands out as an int
        return reinterpret_cast<const std::uint8_t *const *>(address);
      }
    }
  } catch (const py::error_already_set &) {
    // A Pillow that warns about or lacks the attribute.
  }
  return nullptr;
}

bool is_pil_image(const py::handle &object) {
  // Looks PIL up among the modules already loaded, so a program that never uses PIL does not
  // import it here.
  const py::dict modules = py::module_::import("sys").attr("modules");
  if (!modules.contains("PIL.Image")) return false;  // no PIL image can exist yet
  return py::isinstance(object, modules["PIL.Image"].attr("Image"));
}

// The image is taken by value because some modes replace it with a converted one further down.
// Tries Pillow's own rows first, since that saves a copy through tobytes(), and falls through to
// tobytes() when there are none.
Pixels pil_pixels(py::object image) {
  const auto size = image.attr("size").cast<py::tuple>();
  // Read as long long and checked before the narrowing to int below.
  const long long width = size[0].cast<long long>(), height = size[1].cast<long long>();
  check_size(width, height, "the PIL image");
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  std::string mode = image.attr("mode").cast<std::string>();

  Pixels pixels;
  // Only these two modes keep one byte a pixel in the "image8" rows. If pil_rows() gives nothing,
  // both go on below: "1" to the packed form, "L" to the channel table.
  if (mode == "1" || mode == "L") {
    if (const std::uint8_t *const *rows = pil_rows(image)) {
      if (mode == "1") {
        pixels.one_bit = true;
        pixels.bits = Bitmap(w, h);
        const std::size_t row_bytes = pixels.bits.row_bytes();
        for (int y = 0; y < h; ++y) {
          const std::uint8_t *in = rows[y];
          std::uint8_t *out = pixels.bits.bits.data() + y * row_bytes;
          // Shared by both loops: the fast one stops at the last whole group of eight and the slow
          // one goes on from there.
          int x0 = 0;
          if constexpr (std::endian::native == std::endian::little) {
            // Eight pixels at once: the low bit of each byte (0 black, 255 white), inverted,
            // gathered into one byte with the first pixel in the top bit.
            for (; x0 + 8 <= w; x0 += 8) {
              std::uint64_t v;
              // A copy rather than a cast, as a row need not be aligned for 64-bit reads.
              std::memcpy(&v, in + x0, sizeof v);
              // The mask leaves one bit per pixel, pixel i at bit 8i. The factor has bits at 0, 9,
              // 18 .. 63, so pixel i also lands on bit 63 - i, and as no two products share a bit
              // nothing carries. With only the first pixel black the masked value is 1, the
              // product is the factor itself, and its top byte is 0x80.
              out[x0 / 8] = static_cast<std::uint8_t>(
                  ((~v & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
            }
          }
          // Takes the pixels left over, or the whole row on a big-endian machine, where the group
          // above would come out reversed.
          for (; x0 < w; x0 += 8) {
            unsigned byte = 0;
            const int n = std::min(8, w - x0);
            for (int i = 0; i < n; ++i) byte = byte << 1 | (in[x0 + i] == 0 ? 1u : 0u);
            // Moves a short last group to the top of its byte. At 250 pixels two are left: black
            // then white gives binary 10, shifted by 6 to 0x80.
            out[x0 / 8] = static_cast<std::uint8_t>(byte << (8 - n));
          }
        }
      } else {
        pixels.gray.width = w;
        pixels.gray.height = h;
        pixels.gray.levels.resize(static_cast<std::size_t>(w) * h);
        // Copied row by row, because the row pointers need not follow one another in memory.
        for (int y = 0; y < h; ++y)
          std::memcpy(pixels.gray.levels.data() + static_cast<std::size_t>(y) * w, rows[y],
                      static_cast<std::size_t>(w));
      }
      return pixels;
    }
  }
  if (mode == "1") {
    // tobytes() packs this mode: eight pixels a byte, the first in the top bit, a set bit white,
    // each row filled up to a whole byte. Hence the (w + 7) / 8 and the inversion asked for below.
    const py::bytes data = image.attr("tobytes")();
    pixels.one_bit = true;
    pixels.bits = bits_of(reinterpret_cast<const std::uint8_t *>(PyBytes_AS_STRING(data.ptr())), w,
                          h, (w + 7) / 8, true);
    return pixels;
  }
  if (mode == "RGB" || mode == "RGBA") {
    if (const std::uint8_t *const *rows = pil_rows(image, "image32")) {
      // The pixel step is 4 for "RGB" too: its rows hold a padding byte after B, which three
      // channels leave unread.
      pixels.gray = gray_of([rows](int y) { return rows[y]; }, w, h, mode == "RGB" ? 3 : 4, 4, 1);
      return pixels;
    }
  }
  // Matches any mode that starts with "I", such as "I;16"; convert("I") brings them all to 32-bit
  // samples. They must be caught before the last branch below, whose RGBA conversion is not made
  // for 16-bit levels.
  if (mode.rfind('I', 0) == 0) {
    const py::bytes data = image.attr("convert")("I").attr("tobytes")();
    pixels.gray =
        gray_of_words(reinterpret_cast<const std::uint8_t *>(PyBytes_AS_STRING(data.ptr())), w, h);
    return pixels;
  }
  // "L", "RGB" and "RGBA" get here only when Pillow did not show its rows.
  int channels;
  if (mode == "L") {
    channels = 1;
  } else if (mode == "LA") {
    channels = 2;
  } else if (mode == "RGB") {
    channels = 3;
  } else if (mode == "RGBA") {
    channels = 4;
  } else if (mode == "F") {
    // Rebinds image, so the tobytes() below reads the converted pixels. convert() keeps the size,
    // so w and h still hold.
    image = image.attr("convert")("L");
    channels = 1;
  } else {
    // Palettes (their transparency as alpha), CMYK, YCbCr, LAB, HSV, premultiplied modes.
    image = image.attr("convert")("RGBA");
    channels = 4;
  }
  // Must stay a named object: gray_of() reads straight from its memory.
  const py::bytes data = image.attr("tobytes")();
  // The samples lie without gaps here: an RGB row of 250 pixels is 750 bytes, with pixels 3 apart
  // and samples 1 apart.
  pixels.gray = gray_of(reinterpret_cast<const std::uint8_t *>(PyBytes_AS_STRING(data.ptr())), w, h,
                        channels, static_cast<Py_ssize_t>(w) * channels, channels, 1);
  return pixels;
}

// Gives the view back on every way out, also when an error is thrown halfway. The view starts
// zeroed, and PyBuffer_Release() does nothing for a view that was never filled.
struct Buffer {
  Py_buffer view{};
  ~Buffer() { PyBuffer_Release(&view); }
};

// Reads an array or bytes object through the buffer protocol. One dimension of bytes means packed
// pixels, two mean grey or bool, three mean uint8 channels; anything else is refused with the
// shape or type it had.
Pixels buffer_pixels(const py::handle &object) {
  Buffer buffer;
  // Asking for strides admits slices and transposed arrays, and not asking for a writable buffer
  // admits bytes and other read-only objects.
  if (PyObject_GetBuffer(object.ptr(), &buffer.view, PyBUF_STRIDES | PyBUF_FORMAT) != 0)
    throw py::error_already_set();
  const Py_buffer &v = buffer.view;
  // A null format means unsigned bytes by the buffer protocol.
  const std::string format = v.format ? v.format : "B";
  const bool boolean = format == "?";
  // The size alone would not do: signed bytes also take one byte, and they are refused here.
  if (v.itemsize != 1 || !(format == "B" || boolean)) {
    // numpy's name of the type (float64), where the object has one; else the buffer's format.
    std::string held = "format '" + format + "'";
    if (py::hasattr(object, "dtype")) held = py::str(object.attr("dtype")).cast<std::string>();
    type_error("a picture array holds uint8 or bool values, not " + held);
  }
  const auto *data = static_cast<const std::uint8_t *>(v.buf);
  Pixels pixels;
  // A one-dimensional bool array is no packed picture; it goes on and fails the dimension test
  // below.
  if (v.ndim == 1 && !boolean) {
    // The length must fit exactly: 122 rows of 32 bytes are 3904. The size of the picture can't be
    // told from bytes alone, so only the glass's size is taken.
    if (v.shape[0] != kPackedBytes)
      value_error("a bytes-like picture is 250 x 122 pixels packed in " +
                  std::to_string(kPackedBytes) + " bytes (122 rows of " +
                  std::to_string(kPackedRowBytes) +
                  " bytes, most significant bit first, a set bit white), not " +
                  std::to_string(v.shape[0]) + " bytes");
    std::vector<std::uint8_t> copy;
    // bits_of() reads the bytes of a row next to each other, so a stepped view such as data[::2]
    // is gathered first. The copy is declared outside this block because data points into it until
    // bits_of() is done.
    if (v.strides[0] != 1) {
      copy.resize(kPackedBytes);
      for (Py_ssize_t i = 0; i < kPackedBytes; ++i) copy[i] = data[i * v.strides[0]];
      data = copy.data();
    }
    pixels.one_bit = true;
    pixels.bits = bits_of(data, kGlassWidth, kGlassHeight, kPackedRowBytes, true);
    return pixels;
  }
  // Two dimensions may be uint8 or bool. Three must be uint8 with 1 to 4 channels, so a bool array
  // with a channel axis is refused.
  if (v.ndim != 2 && !(v.ndim == 3 && !boolean && v.shape[2] >= 1 && v.shape[2] <= 4))
    value_error(
        "a picture array has the shape (height, width) or, of uint8, (height, width, "
        "channels) with 1 to 4 channels (grey, grey + alpha, RGB, RGBA); not " +
        std::to_string(v.ndim) + " dimensions" +
        (v.ndim == 3 ? " with " + std::to_string(v.shape[2]) + " channels" : ""));
  // numpy's order is (height, width), so the width is shape[1]. Both are checked before they are
  // narrowed to int.
  check_size(v.shape[1], v.shape[0], "the picture array");
  const int w = static_cast<int>(v.shape[1]), h = static_cast<int>(v.shape[0]);
  if (boolean) {
    pixels.one_bit = true;
    pixels.bits = bits_of_bools(data, w, h, v.strides[0], v.strides[1]);
    return pixels;
  }
  const int channels = v.ndim == 3 ? static_cast<int>(v.shape[2]) : 1;
  // The three steps go straight from the array: a plain (122, 250, 3) one has 750, 3 and 1. Two
  // dimensions have no third step, and with a single channel the 1 given instead does not matter.
  pixels.gray =
      gray_of(data, w, h, channels, v.strides[0], v.strides[1], v.ndim == 3 ? v.strides[2] : 1);
  return pixels;
}

// Reads the canvas in its own coordinates, so a turned one keeps its turned size. Any colour other
// than black becomes white.
Pixels canvas_pixels(const Canvas &canvas) {
  Pixels pixels;
  pixels.one_bit = true;
  pixels.bits = Bitmap(canvas.width(), canvas.height());
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if (canvas.pixel(x, y) == Color::black) pixels.bits.set(x, y, Color::black);
  return pixels;
}

// The path in a str or an os.PathLike object.
std::optional<std::string> path_of(const py::handle &object) {
  if (py::isinstance<py::str>(object)) return object.cast<std::string>();
  // nullopt means "not a path", which lets the caller try the next kind; only a path of the wrong
  // type raises.
  if (!py::hasattr(object, "__fspath__")) return std::nullopt;
  const py::object path = py::module_::import("os").attr("fspath")(object);
  // os.fspath() may also return bytes; such a path is refused, not decoded by guesswork.
  if (!py::isinstance<py::str>(path))
    type_error("a picture's path is a str or an os.PathLike of str");
  return path.cast<std::string>();
}

// A PNG or JPEG file held in a bytes-like object, told apart from packed pixels by its first
// bytes (and a length other than kPackedBytes).
std::optional<std::vector<std::uint8_t>> encoded_of(const py::handle &object) {
  if (!PyObject_CheckBuffer(object.ptr())) return std::nullopt;
  Buffer buffer;
  // This is just a probe, so a buffer that is not contiguous is no error: the pending Python
  // exception is cleared, as it would otherwise surface in a later call, and buffer_pixels() gets
  // its turn.
  if (PyObject_GetBuffer(object.ptr(), &buffer.view, PyBUF_C_CONTIGUOUS) != 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  const auto *data = static_cast<const std::uint8_t *>(buffer.view.buf);
  const auto size = static_cast<std::size_t>(buffer.view.len);
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  // The length is compared first, so that memcmp() never reads past a short buffer.
  const bool png = size >= sizeof kPng && std::memcmp(data, kPng, sizeof kPng) == 0;
  const bool jpeg = size >= sizeof kJpeg && std::memcmp(data, kJpeg, sizeof kJpeg) == 0;
  // The length wins over the signature: 3904 bytes are always packed pixels, since pixel data may
  // start with any bytes.
  if (size == static_cast<std::size_t>(kPackedBytes) || !(png || jpeg)) return std::nullopt;
  // Copied because the decoder runs without the GIL, when another thread could change or free the
  // caller's buffer.
  return std::vector<std::uint8_t>(data, data + size);
}

// Pictures that come as files, read and fitted by the C++ loader: paths, and the bytes of a
// PNG or JPEG file.
std::optional<Bitmap> decoded(const py::handle &picture, const PictureOptions &options) {
  // The path is a C++ string by now, so the loader needs nothing from Python and can run without
  // the GIL. Its Result leaves the lambda first, so the GIL is back when take() raises.
  if (const std::optional<std::string> path = path_of(picture)) {
    Result<Bitmap> loaded = [&] {
      const py::gil_scoped_release release;
      return load_picture(path->c_str(), options);
    }();
    return take(std::move(loaded), "PictureError");
  }
  // A file object (open(path, "rb"), io.BytesIO): its bytes from where it stands, as a file's.
  std::optional<std::vector<std::uint8_t>> file;
  // Objects with a buffer are left to encoded_of() even if they can be read, as an mmap can, and
  // PIL images are left to pil_pixels().
  if (!PyObject_CheckBuffer(picture.ptr()) && py::hasattr(picture, "read") &&
      !is_pil_image(picture)) {
    // A text file is not read at all: an empty str takes the place of its contents, so the type
    // test below fails and names str, and the file's position stays where it was.
    const bool text = py::isinstance(picture, py::module_::import("io").attr("TextIOBase"));
    const py::object read = text ? py::object(py::str()) : picture.attr("read")();
    // Also catches a read() that returns None or another object.
    if (!PyBytes_Check(read.ptr()))
      type_error(std::string("a picture's file object reads bytes (open it with \"rb\"), not ") +
                 Py_TYPE(read.ptr())->tp_name);
    const auto *data = reinterpret_cast<const std::uint8_t *>(PyBytes_AS_STRING(read.ptr()));
    // Copied because the bytes object goes away at the end of this branch, while the decoder runs
    // later and without the GIL.
    file.emplace(data, data + PyBytes_GET_SIZE(read.ptr()));
  } else {
    file = encoded_of(picture);
  }
  // Tests whether there is a file, not whether it has bytes: an empty one still goes to the
  // decoder and is not tried as another kind of picture.
  if (file) {
    Result<Bitmap> read = [&] {
      const py::gil_scoped_release release;
      return decode_picture(file->data(), file->size(), options);
    }();
    return take(std::move(read), "PictureError");
  }
  return std::nullopt;
}

// Reads the kinds that are held in memory. Paths and files must have been handled by decoded()
// before, since a path that gets here ends in the TypeError below.
Pixels pixels_of(const py::handle &object) {
  if (py::isinstance<Bitmap>(object)) {
    Pixels pixels;
    pixels.one_bit = true;
    // A copy, which matters because to_bitmap() moves the bits out of the result; the caller's
    // Bitmap must keep its own.
    pixels.bits = object.cast<const Bitmap &>();
    return pixels;
  }
  if (py::isinstance<Canvas>(object)) return canvas_pixels(object.cast<const Canvas &>());
  if (is_pil_image(object)) return pil_pixels(py::reinterpret_borrow<py::object>(object));
  if (PyObject_CheckBuffer(object.ptr())) return buffer_pixels(object);
  type_error(std::string("a picture is an epd213.Canvas or epd213.Bitmap, a PIL image, a numpy "
                         "array, packed bytes, or a PNG or JPEG file (its path, a file object or "
                         "its bytes); not ") +
             Py_TYPE(object.ptr())->tp_name);
}

// Size alone is not enough: a grey picture of the right size still has to be dithered.
bool exact(const Pixels &pixels, int width, int height) {
  return pixels.one_bit && pixels.bits.width == width && pixels.bits.height == height;
}

}  // namespace

// Checks load_picture()'s options and packs them. The first argument is only the box, (width,
// height) or None; how the picture meets the box is left at its default for the caller to set.
PictureOptions picture_options(const py::object &fit, const std::string &dither, int threshold,
                               int brightness, int contrast) {
  PictureOptions options;
  if (fit.is_none()) {
    // 0 x 0 stands for "keep the picture's own size"; to_bitmap() tests for exactly this pair.
    options.fit_width = options.fit_height = 0;
  } else {
    // A str is a sequence too, so "ab" passes this test and is refused by the check of each side
    // below.
    if (!py::isinstance<py::sequence>(fit) || py::len(fit) != 2)
      type_error("fit is None or (width, height)");
    const auto box = fit.cast<py::sequence>();
    for (const py::handle &side : box)
      if (!py::isinstance<py::int_>(side)) type_error("fit is None or (width, height) in pixels");
    const long long width = box[0].cast<long long>(), height = box[1].cast<long long>();
    // Zero has to be refused here, or a box of (0, 0) would silently mean the picture's own size.
    if (width <= 0 || height <= 0)
      value_error("fit's width and height are above 0 (None keeps the picture's own size)");
    if (const Error e = check_picture_size(width, height, "fit"); !e.ok()) value_error(e.message());
    options.fit_width = static_cast<int>(width);
    options.fit_height = static_cast<int>(height);
  }
  options.dither = value_of<Dither>("dither", dither);
  // 256 is allowed on purpose: a pixel is black below the threshold and levels end at 255, so 256
  // makes everything black and 0 nothing.
  if (threshold < 0 || threshold > 256) value_error("threshold is 0 .. 256");
  if (brightness < -255 || brightness > 255) value_error("brightness is -255 .. 255");
  if (contrast < 0 || contrast > 1000) value_error("contrast is 0 .. 1000 (percent)");
  options.threshold = threshold;
  options.brightness = brightness;
  options.contrast = contrast;
  return options;
}

Bitmap to_bitmap(const py::handle &picture, const PictureOptions &options) {
  // Files come back from the loader already fitted and dithered, so nothing below applies to them.
  if (std::optional<Bitmap> file = decoded(picture, options)) return std::move(*file);
  Pixels pixels = pixels_of(picture);
  // The shortcut that follows needs options that leave black and white as they are. That is why it
  // leaves out thresholds 0 and 256: with 0 even level 0 is not below the threshold, and with 256
  // level 255 is.
  const bool own_size = options.fit_width == 0 && options.fit_height == 0;
  // A 1-bit picture that keeps its size comes out as it went in, whatever the dithering.
  if (pixels.one_bit && options.threshold > 0 && options.threshold < 256 &&
      options.brightness == 0 && options.contrast == 100 &&
      (own_size || exact(pixels, options.fit_width, options.fit_height)))
    return std::move(pixels.bits);
  // Moving the grey levels out saves a copy; pixels is not read again after this.
  const Gray gray = pixels.one_bit ? gray_of(pixels.bits) : std::move(pixels.gray);
  return take(from_gray(gray, options));
}

namespace {

// A black, white and red picture on a frame of `shape` (which has the red plane).
Frame red_frame(const RedBitmap &picture, const FrameShape &shape) {
  // Starts from the black plane and lays the red pixels over it, so where both are set red wins.
  Frame frame = epd213::to_frame(picture.black, shape);
  // Stays inside both the frame and the red plane if their sizes differ.
  const int w = std::min(shape.width, picture.red.width);
  const int h = std::min(shape.height, picture.red.height);
  // In the red plane black() just means that the bit is set, which here stands for a red pixel.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (picture.red.black(x, y)) frame.set(x, y, Color::red);
  return frame;
}

// The RGB pixels of a PIL image, composited on white.
RgbPixels pil_rgb(const py::handle &image) {
  const py::module_ pil = py::module_::import("PIL.Image");
  // alpha_composite() wants both images in RGBA and of one size, hence the conversion and the
  // white image made to measure. A transparent pixel comes out white, whatever colour is stored
  // under it.
  py::object rgba = image.attr("convert")("RGBA");
  const py::object white =
      pil.attr("new")("RGBA", rgba.attr("size"), py::make_tuple(255, 255, 255, 255));
  const py::object rgb = pil.attr("alpha_composite")(white, rgba).attr("convert")("RGB");
  const py::tuple size = rgb.attr("size");
  RgbPixels pixels;
  pixels.width = size[0].cast<int>();
  pixels.height = size[1].cast<int>();
  // Three bytes a pixel without gaps. The std::string is only a carrier and keeps zero bytes,
  // which black pixels are made of.
  const std::string bytes = rgb.attr("tobytes")().cast<std::string>();
  pixels.rgb.assign(bytes.begin(), bytes.end());
  return pixels;
}

// Pictures in colour on a tri-colour panel: files and PIL images other than mode "1" are
// dithered to black, white and red; nullopt for the others, which go as black and white.
std::optional<Frame> tri_colour_frame(const py::handle &picture, const PictureOptions &fitted,
                                      const FrameShape &shape) {
  // The order is that of decoded(): a path first, then encoded bytes. Both are dithered by the
  // loader with the GIL released.
  if (const std::optional<std::string> path = path_of(picture)) {
    Result<RedBitmap> loaded = [&] {
      const py::gil_scoped_release release;
      return load_picture_red(path->c_str(), fitted);
    }();
    return red_frame(take(std::move(loaded), "PictureError"), shape);
  }
  if (std::optional<std::vector<std::uint8_t>> file = encoded_of(picture)) {
    Result<RedBitmap> read = [&] {
      const py::gil_scoped_release release;
      return decode_picture_red(file->data(), file->size(), fitted);
    }();
    return red_frame(take(std::move(read), "PictureError"), shape);
  }
  // Mode "1" holds no colour and is left to the 1-bit path, where a picture of the right size
  // keeps every pixel.
  if (is_pil_image(picture) && picture.attr("mode").cast<std::string>() != "1") {
    const RgbPixels pixels = pil_rgb(picture);
    check_size(pixels.width, pixels.height, "the PIL image");
    return red_frame(take(from_rgb(pixels, fitted)), shape);
  }
  return std::nullopt;
}

}  // namespace

// Makes a frame for a glass of the given shape, which also serves as the box to fit into. Calls
// written epd213::to_frame go to the library's function of the same name, not back to this one.
Frame to_frame(const py::handle &picture, const FrameShape &shape, Fit fit) {
  PictureOptions fitted;
  fitted.fit_width = shape.width;
  fitted.fit_height = shape.height;
  fitted.fit = fit;
  // Must come before decoded(), which would turn a colour file into black and white. An empty
  // result means the picture has no colour path and goes on below.
  if (shape.planes > 1)
    if (std::optional<Frame> frame = tri_colour_frame(picture, fitted, shape)) return *frame;
  if (std::optional<Bitmap> file = decoded(picture, fitted)) return epd213::to_frame(*file, shape);
  Pixels pixels = pixels_of(picture);
  // A 1-bit picture of the exact size is put on the frame bit for bit; dithering or scaling could
  // only change it.
  if (exact(pixels, shape.width, shape.height)) return epd213::to_frame(pixels.bits, shape);
  const Gray gray = pixels.one_bit ? gray_of(pixels.bits) : std::move(pixels.gray);
  return epd213::to_frame(take(from_gray(gray, fitted)), shape);
}

Fit fit_of(const py::handle &fit) {
  // A type error names the type that was given, so passing a (width, height) box here says "not
  // tuple".
  if (!py::isinstance<py::str>(fit))
    type_error(std::string("fit is \"contain\", \"cover\" or \"none\", not ") +
               Py_TYPE(fit.ptr())->tp_name);
  return value_of<Fit>("fit", fit.cast<std::string>());
}

// packed must have PIL's layout for mode "1": a set bit white and rows filled up to whole bytes,
// as packed_white() makes it.
py::object pil_image(int width, int height, const py::bytes &packed) {
  return py::module_::import("PIL.Image")
      .attr("frombytes")("1", py::make_tuple(width, height), packed);
}

}  // namespace epd213::python

namespace epd213::python {

namespace {

// The way back from bits_of() with white_set: each byte is inverted, so a set bit means white as
// PIL expects. The unused bits at the row ends are inverted too.
py::bytes packed_white(const Bitmap &bitmap) {
  std::string packed(bitmap.bits.size(), '\0');
  for (std::size_t i = 0; i < packed.size(); ++i)
    packed[i] = static_cast<char>(static_cast<std::uint8_t>(~bitmap.bits[i]));
  return py::bytes(packed);
}

}  // namespace

// Binds Bitmap and load_picture(). Bitmap gets no constructor here; Python receives its bitmaps
// from functions such as load_picture().
void bind_pictures(py::module_ &module) {
  py::class_<Bitmap>(module, "Bitmap", R"(A 1-bit picture of any size, as load_picture makes it.

Draw it on a canvas with Canvas.draw(), or hand it to the panel: one of 250 x 122 lands pixel
for pixel.)")
      .def_property_readonly("width", [](const Bitmap &b) { return b.width; })
      .def_property_readonly("height", [](const Bitmap &b) { return b.height; })
      .def(
          "pixel",
          [](const Bitmap &b, int x, int y) {
            // Negative coordinates are refused too; they do not count from the far edge as
            // Python's list indices do.
            if (x < 0 || y < 0 || x >= b.width || y >= b.height)
              throw py::index_error("the pixel lies outside the bitmap");
            return b.black(x, y) ? "black" : "white";
          },
          py::arg("x"), py::arg("y"), "The pixel's colour, \"black\" or \"white\".")
      .def(
          "to_image", [](const Bitmap &b) { return pil_image(b.width, b.height, packed_white(b)); },
          "The bitmap as a PIL image of mode \"1\".")
      .def("__eq__",
           [](const Bitmap &a, const Bitmap &b) {
             // Sizes first, so that the loop never asks b for a pixel it does not have.
             if (a.width != b.width || a.height != b.height) return false;
             // Compares pixels, not bytes: the unused bits at the end of a row may differ between
             // two bitmaps that show the same picture.
             for (int y = 0; y < a.height; ++y)
               for (int x = 0; x < a.width; ++x)
                 if (a.black(x, y) != b.black(x, y)) return false;
             return true;
           })
      .def("__repr__", [](const Bitmap &b) {
        return "<epd213.Bitmap " + std::to_string(b.width) + " x " + std::to_string(b.height) + ">";
      });

  module.def(
      "load_picture",
      [](const py::object &picture, const py::object &fit, const std::string &dither, int threshold,
         int brightness, int contrast, const py::object &size) {
        // fit= names how the picture meets the box size= gives; a box given as fit= (or None
        // for the picture's own size) is the older spelling of a contained fit.
        if (!py::isinstance<py::str>(fit)) {
          // With a box or None as fit=, a size= would be a second answer to the same question, so
          // the pair is refused.
          if (!size.is_none())
            throw py::value_error(
                "fit=(width, height) is the box already; with size= give fit= "
                "as \"contain\", \"cover\" or \"none\"");
          return to_bitmap(picture, picture_options(fit, dither, threshold, brightness, contrast));
        }
        // The two None values differ: size=None means the glass, 250 x 122, while fit=None,
        // handled above, means the picture's own size.
        const py::object box =
            size.is_none() ? py::object(py::make_tuple(kGlassWidth, kGlassHeight)) : size;
        PictureOptions options = picture_options(box, dither, threshold, brightness, contrast);
        // Set afterwards because picture_options() knows only the box, not the name of the fit.
        options.fit = fit_of(fit);
        return to_bitmap(picture, options);
      },
      py::arg("picture"), py::arg("fit") = "contain", py::arg("dither") = "floyd_steinberg",
      py::arg("threshold") = 128, py::arg("brightness") = 0, py::arg("contrast") = 100,
      py::arg("size") = py::none(),
      R"(A 1-bit bitmap of a picture: a PNG or JPEG file (its path, a file object or its bytes), a PIL image, a numpy
array, packed bytes (3904: 250 x 122 as PIL's mode "1"), a Canvas or a Bitmap.

The result is size=(width, height) pixels (default: the glass, 250 x 122) and fit= says how the
picture meets it, centred: "contain" scales it to fit inside, keeping its aspect ratio, on white;
"cover" scales it to fill the box and cuts off the rest; "none" keeps its size (a 1-bit picture
keeps every pixel), cut off where it is larger. fit=(width, height) is fit="contain" into that
box, and fit=None keeps the picture's own size. dither="floyd_steinberg" or
"atkinson" diffuse the grey levels' error, "ordered" is a Bayer 8 x 8 pattern, "threshold"
makes black every pixel whose grey level is below `threshold` (0 .. 256). brightness (-255 ..
255) and contrast (percent, 0 .. 1000) adjust the grey levels first. A 1-bit picture that keeps
its size (and its levels) keeps every pixel. Grey levels are the BT.601 luminance composited on
white, as for PNG files.

Raises PictureError for a file that cannot be read (.code "file_not_found", "not_picture", ...),
TypeError for an object that is no picture, ValueError for a bad option or shape.)");
}

}  // namespace epd213::python
