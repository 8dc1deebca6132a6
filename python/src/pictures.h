// Pictures from Python: epd213.Canvas and epd213.Bitmap, PIL images of any mode, objects with the
// buffer protocol (numpy arrays, bytes, bytearray, memoryview), paths and bytes of PNG and JPEG
// files, turned
// into the glass's frame or a 1-bit bitmap without a Python loop over the pixels.
//
// Exact pictures keep every pixel: a 250 x 122 Bitmap, PIL image of mode "1", bool array or
// packed bytes lands pixel for pixel. Everything else becomes grey levels as the PNG loader
// makes them (BT.601 luminance of the stored values, composited on white) and is fitted and
// dithered as epd213::load_png does.
#pragma once

#include <pybind11/pybind11.h>

#include "epd213/geometry.h"
#include "epd213/picture.h"

namespace epd213::python {

namespace py = pybind11;

// The bytes of a packed 1-bit 250 x 122 picture: 122 rows of 32 bytes, most significant bit
// first, a set bit white (what PIL's Image.tobytes() gives for mode "1").
inline constexpr int kPackedRowBytes = (kGlassWidth + 7) / 8;
inline constexpr int kPackedBytes = kPackedRowBytes * kGlassHeight;

// Options of load_picture from its keyword arguments: `fit` None (the picture's own size) or
// (width, height); `dither` a Dither's name; `threshold` 0 .. 256; `brightness` -255 .. 255;
// `contrast` 0 .. 1000. ValueError or TypeError
// when one is not.
PictureOptions picture_options(const py::object &fit, const std::string &dither, int threshold,
                               int brightness = 0, int contrast = 100);

// The picture as a bitmap. Raises PictureError for a file that cannot be read, TypeError for an
// object that is no picture, ValueError for one of an unusable shape or size.
Bitmap to_bitmap(const py::handle &picture, const PictureOptions &options);

// The picture as the frame of a glass of `shape`: exact pictures of its size pixel for pixel,
// anything else fitted into the glass as `fit` says and dithered with PictureOptions' defaults
// (on a tri-colour glass files and PIL images to black, white and red).
Frame to_frame(const py::handle &picture, const FrameShape &shape, Fit fit = Fit::contain);

// A fit's name ("contain", "cover", "none"); TypeError or ValueError when it is not one.
Fit fit_of(const py::handle &fit);

// A PIL image of mode "1" with the given packed rows (set bits white).
py::object pil_image(int width, int height, const py::bytes &packed);

}  // namespace epd213::python
