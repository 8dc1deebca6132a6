"""Every range the module checks, at its ends and one past them, and the rules at those ends: what
a 1-bit picture keeps, where the packed layout ends and a file begins, how far a bitmap reaches."""

import pytest
from PIL import Image

import epd213


def noise(size):
    return Image.effect_noise(size, 90).convert("1", dither=Image.Dither.NONE)


def black_count(bitmap):
    return sum(bitmap.pixel(x, y) == "black" for y in range(bitmap.height) for x in range(bitmap.width))


@pytest.mark.parametrize(
    "options, accepted",
    [
        ({"threshold": -1}, False),
        ({"threshold": 0}, True),
        ({"threshold": 256}, True),
        ({"threshold": 257}, False),
        ({"brightness": -256}, False),
        ({"brightness": -255}, True),
        ({"brightness": 255}, True),
        ({"brightness": 256}, False),
        ({"contrast": -1}, False),
        ({"contrast": 0}, True),
        ({"contrast": 1000}, True),
        ({"contrast": 1001}, False),
        ({"fit": (1, 1)}, True),
        ({"fit": (10, 0)}, False),
        ({"fit": (-1, 10)}, False),
        ({"fit": (16777216, 1)}, True),
        ({"fit": (1, 16777217)}, False),
        ({"fit": (4097, 4096)}, False),
    ],
    ids=repr,
)
def test_picture_options_at_their_ends(options, accepted):
    picture = Image.new("L", (3, 2), 100)
    if accepted:
        bitmap = epd213.load_picture(picture, **options)
        if "fit" in options:
            assert (bitmap.width, bitmap.height) == options["fit"]
    else:
        with pytest.raises(ValueError) as caught:
            epd213.load_picture(picture, **options)
        if "fit" in options and min(options["fit"]) <= 0:  # in the keyword's words, not the C++ field's
            assert "fit's width and height are above 0" in str(caught.value)


def test_each_dither_by_its_name():
    grey = Image.new("L", (16, 16), 100)
    results = {name: epd213.load_picture(grey, fit=None, dither=name) for name in
               ["floyd_steinberg", "atkinson", "ordered", "threshold"]}
    assert black_count(results["threshold"]) == 256  # 100 is below 128 everywhere
    assert black_count(results["ordered"]) == 16 * 16 * 39 // 64  # cells with 4 m + 2 > 100
    assert 0 < black_count(results["floyd_steinberg"]) < 256
    assert results["atkinson"] != results["floyd_steinberg"]
    assert epd213.load_picture(grey, fit=None) == results["floyd_steinberg"]  # the default
    with pytest.raises(ValueError, match='dither is "floyd_steinberg", "atkinson", "ordered" or '
                                         '"threshold", not "Threshold"'):
        epd213.load_picture(grey, dither="Threshold")


@pytest.mark.parametrize("fit", [None, (37, 21)], ids=["own size", "fit to its size"])
def test_a_one_bit_picture_keeps_its_pixels_but_at_thresholds_0_and_256(fit):
    picture = noise((37, 21))
    canvas_like = [picture, epd213.load_picture(picture, fit=None)]  # a PIL image and a Bitmap
    for source in canvas_like:
        for threshold in [1, 128, 255]:
            kept = epd213.load_picture(source, fit=fit, dither="floyd_steinberg", threshold=threshold)
            assert kept.to_image().tobytes() == picture.tobytes(), threshold
        # Threshold 0 makes every level white, 256 every level black.
        assert black_count(epd213.load_picture(source, fit=fit, dither="threshold", threshold=0)) == 0
        assert black_count(epd213.load_picture(source, fit=fit, dither="threshold", threshold=256)) == 37 * 21
        # Brightness and contrast work on the levels too.
        assert black_count(epd213.load_picture(source, fit=fit, brightness=255)) == 0
        assert black_count(epd213.load_picture(source, fit=fit, brightness=-255)) == 37 * 21
        assert black_count(epd213.load_picture(source, fit=fit, dither="threshold", contrast=0)) == 0


class WithoutRowPointers(Image.Image):
    """A PIL image whose core shows no row pointers, as some Pillows: the module reads tobytes()."""

    def __init__(self, image):
        super().__init__()
        self._real = image
        self._size = image.size
        try:
            self.mode = image.mode
        except AttributeError:  # Pillow 10.1 and later: mode is a property of _mode
            self._mode = image.mode

    def load(self):
        return None

    @property
    def im(self):
        return object()

    @im.setter
    def im(self, value):
        pass

    def tobytes(self, *args, **kwargs):
        return self._real.tobytes(*args, **kwargs)


@pytest.mark.parametrize("width", [1, 7, 8, 9, 15, 16, 17, 250])
@pytest.mark.parametrize("mode", ["1", "L"])
def test_mode_1_and_l_of_any_width_keep_every_pixel(width, mode):
    picture = noise((width, 5)).convert(mode)
    for source in [picture, WithoutRowPointers(picture)]:
        bitmap = epd213.load_picture(source, fit=None, dither="threshold")
        assert bitmap.to_image().tobytes() == picture.convert("1").tobytes(), type(source).__name__


def test_packed_bytes_are_exactly_3904_even_when_they_start_like_a_file():
    png_start = b"\x89PNG\r\n\x1a\n"
    packed = png_start + bytes(3904 - len(png_start))  # all black but the first bytes' set bits
    bitmap = epd213.load_picture(packed)
    assert (bitmap.width, bitmap.height) == (250, 122)
    assert bitmap.pixel(0, 0) == "white" and bitmap.pixel(1, 0) == "black"  # 0x89: 1000 1001
    for size in [3903, 3905]:
        with pytest.raises(ValueError, match="3904 bytes"):
            epd213.load_picture(bytes(size))
    # Longer, with the signature: a PNG file, read as one (here cut short).
    with pytest.raises(epd213.PictureError) as caught:
        epd213.load_picture(png_start + bytes(3905 - len(png_start)))
    assert caught.value.code == "bad_png"


def test_a_bitmap_reaches_to_its_last_pixel_only():
    bitmap = epd213.load_picture(Image.new("1", (5, 3), 0), fit=None)
    assert bitmap.pixel(4, 2) == "black" and bitmap.pixel(0, 0) == "black"
    for x, y in [(-1, 0), (0, -1), (5, 0), (0, 3)]:
        with pytest.raises(IndexError):
            bitmap.pixel(x, y)
    assert repr(bitmap) == "<epd213.Bitmap 5 x 3>"
    same = epd213.load_picture(Image.new("1", (5, 3), 0), fit=None)
    assert bitmap == same
    one_off = Image.new("1", (5, 3), 0)
    one_off.putpixel((4, 2), 1)
    assert bitmap != epd213.load_picture(one_off, fit=None)
    assert bitmap != epd213.load_picture(Image.new("1", (3, 5), 0), fit=None)
    assert bitmap != epd213.load_picture(Image.new("1", (5, 4), 0), fit=None)  # a row more
    assert bitmap != epd213.load_picture(Image.new("1", (6, 3), 0), fit=None)  # a column more


def test_grey_levels_from_other_modes():
    # 16-bit grey rounds to 8 bits: 32768 / 257 = 127.5 -> 128, 32639 / 257 = 127.0.
    for value, level in [(0, 0), (32639, 127), (32768, 128), (65535, 255), (70000, 255), (-5, 0)]:
        image = Image.new("I", (1, 1), value)
        for threshold, black in [(level, False), (level + 1, True)]:
            if 0 <= threshold <= 256:
                bitmap = epd213.load_picture(image, fit=None, dither="threshold", threshold=threshold)
                assert (bitmap.pixel(0, 0) == "black") == black, (value, threshold)
    # Grey and alpha over white: 100 at alpha 51 is (100 * 51 + 255 * 204) / 255 = 224.
    la = Image.new("LA", (1, 1), (100, 51))
    for threshold, black in [(224, False), (225, True)]:
        bitmap = epd213.load_picture(la, fit=None, dither="threshold", threshold=threshold)
        assert (bitmap.pixel(0, 0) == "black") == black


def test_arrays_at_their_ends():
    np = pytest.importorskip("numpy")
    for channels in [1, 2, 3, 4]:
        assert epd213.load_picture(np.zeros((2, 3, channels), dtype=np.uint8), fit=None).width == 3
    for channels in [0, 5]:
        with pytest.raises(ValueError, match="channels"):
            epd213.load_picture(np.zeros((2, 3, channels), dtype=np.uint8))
    with pytest.raises(ValueError, match="no pixels"):
        epd213.load_picture(np.zeros((2, 0), dtype=np.uint8))
    with pytest.raises(ValueError, match="shape"):
        epd213.load_picture(np.zeros((2, 3, 1), dtype=bool))  # bool arrays are (height, width)
    # As many pixels as there may be, and one row more.
    assert epd213.load_picture(np.zeros((4096, 4096), dtype=bool), fit=(1, 1)).pixel(0, 0) == "black"
    with pytest.raises(epd213.PictureError) as caught:
        epd213.load_picture(np.zeros((4097, 4096), dtype=bool))
    assert caught.value.code == "picture_too_large"


def test_text_rendering_and_layout_at_their_ends():
    font = epd213.TextFont.find("DejaVu Sans", 20)
    for rendering in ["mono", "threshold", "dither"]:
        for threshold in [1, 255]:
            font.set_rendering(rendering, threshold)
            assert (font.rendering, font.threshold) == (rendering, threshold)
    for threshold in [0, 256]:
        with pytest.raises(ValueError, match=r"threshold is 1 \.\. 255"):
            font.set_rendering("threshold", threshold)
    assert (font.rendering, font.threshold) == ("dither", 255)  # a refused call changes nothing
    with pytest.raises(ValueError, match='rendering is "mono", "threshold" or "dither", not "grey"'):
        font.set_rendering("grey")
    assert epd213.measure_text("a b c", font, (0, 0, 250, 122), max_lines=0).lines == 1
    with pytest.raises(ValueError, match="max_lines"):
        epd213.measure_text("a b c", font, (0, 0, 250, 122), max_lines=-1)
    with pytest.raises(ValueError, match='anchor is "baseline" or "top_left", not "centre"'):
        epd213.measure_text("a", font, anchor="centre")
    with pytest.raises(ValueError, match='align is "left", "center" or "right", not "middle"'):
        epd213.measure_text("a", font, align="middle")


def test_canvas_arguments_at_their_ends():
    canvas = epd213.Canvas()
    for degrees, size in [(0, (250, 122)), (90, (122, 250)), (180, (250, 122)), (270, (122, 250))]:
        canvas.rotation = degrees
        assert (canvas.rotation, canvas.width, canvas.height) == (degrees, *size)
        assert repr(canvas) == f"<epd213.Canvas {size[0]} x {size[1]}, rotation {degrees}>"
    for degrees in [-90, 45, 360]:
        with pytest.raises(ValueError):
            epd213.Canvas(rotation=degrees)
    canvas = epd213.Canvas()
    canvas.rectangle((-65535, -65535, 65535, 65535))  # the coordinates' ends, off the canvas
    assert canvas.to_glass((0, 0, 65535, 65535)) == (0, 0, 250, 122)
    for rect in [(-65536, 0, 5, 5), (0, 65536, 5, 5), (0, 0, 65536, 5), (0, 0, 5, -65536)]:
        with pytest.raises(ValueError, match=r"-65535 \.\. 65535"):
            canvas.rectangle(rect)
    for color in ["black", "white"]:
        canvas.set_pixel(3, 3, color)
        assert canvas.pixel(3, 3) == color
    with pytest.raises(ValueError, match='a colour is "black", "white" or "red", not "Black"'):
        canvas.set_pixel(3, 3, "Black")

