"""Pictures from Python without a panel: PIL images of every mode, numpy arrays, bytes and paths
become the same bitmaps as the PNG loader makes of the same pixels."""

import pathlib

import pytest
from PIL import Image, ImageDraw

import epd213
import simrun


def scene(size=(97, 61)):
    """An RGBA picture with greys, colours and transparency, not of the glass's size."""
    image = Image.new("RGBA", size, (255, 255, 255, 255))
    draw = ImageDraw.Draw(image)
    w, h = size
    for x in range(w):
        draw.line((x, 0, x, h // 2), fill=(x * 255 // w, 80, 255 - x * 255 // w, 255))
    draw.ellipse((w // 4, h // 3, 3 * w // 4, h - 1), fill=(30, 200, 30, 128))
    draw.rectangle((0, h - 8, w // 3, h - 1), fill=(0, 0, 0, 0))  # transparent black
    return image


def modes():
    rgba = scene()
    return {
        "1": rgba.convert("1"),
        "L": rgba.convert("L"),
        "LA": rgba.convert("LA"),
        "RGB": rgba.convert("RGB"),
        "RGBA": rgba,
        "P": rgba.convert("RGB").convert("P"),
        "P with transparency": rgba.convert("P"),  # the alpha becomes a tRNS chunk
        "I (16-bit grey)": rgba.convert("L").point(lambda v: v * 257, "I"),
    }


@pytest.mark.parametrize("name", list(modes()))
@pytest.mark.parametrize("options", [{}, {"fit": None}, {"fit": (40, 40), "dither": "threshold"}])
def test_every_mode_as_the_png_loader_reads_the_same_file(tmp_path, name, options):
    image = modes()[name]
    path = tmp_path / "picture.png"
    image.save(path)
    from_file = epd213.load_picture(str(path), **options)
    assert epd213.load_picture(Image.open(path), **options) == from_file
    assert epd213.load_picture(path, **options) == from_file  # a pathlib path


def test_mode_1_at_the_glass_size_keeps_every_pixel():
    image = Image.effect_noise((250, 122), 90).convert("1", dither=Image.Dither.NONE)
    bitmap = epd213.load_picture(image)
    assert (bitmap.width, bitmap.height) == (250, 122)
    assert bitmap.to_image().tobytes() == image.tobytes()
    # Packed bytes in PIL's layout of mode "1" are the same picture.
    assert epd213.load_picture(image.tobytes()) == bitmap
    assert epd213.load_picture(bytearray(image.tobytes())) == bitmap
    assert epd213.load_picture(memoryview(image.tobytes())) == bitmap


def test_numpy_arrays_as_pil_images_of_the_same_pixels():
    np = pytest.importorskip("numpy")
    rgba = scene()
    for mode in ["L", "LA", "RGB", "RGBA"]:
        image = rgba.convert(mode)
        array = np.asarray(image)
        assert epd213.load_picture(array) == epd213.load_picture(image), mode
        # Any strides: a transposed view against a contiguous copy of it.
        view = np.swapaxes(array, 0, 1)
        assert epd213.load_picture(view) == epd213.load_picture(np.ascontiguousarray(view)), mode
    bools = np.asarray(rgba.convert("1"))
    assert bools.dtype == bool
    assert epd213.load_picture(bools, fit=None) == epd213.load_picture(rgba.convert("1"), fit=None)
    grey = np.asarray(rgba.convert("L"))
    assert epd213.load_picture(grey[:, :, None]) == epd213.load_picture(grey)  # one channel


@pytest.mark.parametrize(
    "picture, error",
    [
        (3.5, TypeError),
        ([[0, 255], [255, 0]], TypeError),
        (b"\xff" * 100, ValueError),
        ("", ValueError),
    ],
    ids=["a float", "a list", "bytes of the wrong length", "an empty path"],
)
def test_what_is_no_picture(picture, error):
    with pytest.raises(error):
        epd213.load_picture(picture)


def test_arrays_of_other_types_and_shapes():
    np = pytest.importorskip("numpy")
    with pytest.raises(TypeError, match="uint8 or bool"):
        epd213.load_picture(np.zeros((122, 250), dtype=np.float32))
    with pytest.raises(ValueError, match="channels"):
        epd213.load_picture(np.zeros((122, 250, 5), dtype=np.uint8))
    with pytest.raises(ValueError, match="no pixels"):
        epd213.load_picture(np.zeros((0, 250), dtype=np.uint8))


@pytest.mark.parametrize(
    "options, error",
    [
        ({"fit": (0, 10)}, ValueError),
        ({"fit": (5000, 5000)}, ValueError),
        ({"fit": (2**32, 2**32)}, ValueError),  # its product wraps to 0 in 64 bits
        ({"fit": "250x122"}, ValueError),
        ({"fit": "fill"}, ValueError),
        ({"fit": (250, 122), "size": (250, 122)}, ValueError),
        ({"fit": "cover", "size": (0, 10)}, ValueError),
        ({"fit": "cover", "size": "250x122"}, TypeError),
        ({"fit": (250.0, 122)}, TypeError),
        ({"dither": "sierra"}, ValueError),
        ({"brightness": 300}, ValueError),
        ({"contrast": -1}, ValueError),
        ({"threshold": 257}, ValueError),
        ({"threshold": "128"}, TypeError),
    ],
    ids=lambda v: repr(v),
)
def test_bad_options(options, error):
    with pytest.raises(error):
        epd213.load_picture(Image.new("L", (10, 10)), **options)


def test_files_that_cannot_be_read(tmp_path):
    cases = {
        "file_not_found": tmp_path / "missing.png",
        "file_unreadable": tmp_path,
        "not_picture": tmp_path / "text.png",
        "bad_png": tmp_path / "truncated.png",
    }
    cases["not_picture"].write_text("not a picture")
    scene().save(tmp_path / "whole.png")
    cases["bad_png"].write_bytes((tmp_path / "whole.png").read_bytes()[:100])
    for code, path in cases.items():
        with pytest.raises(epd213.PictureError) as caught:
            epd213.load_picture(path)
        assert caught.value.code == code
        assert str(path) in caught.value.message
        assert isinstance(caught.value, epd213.Error)


def test_a_picture_with_too_many_pixels_is_refused():
    with pytest.raises(epd213.PictureError) as caught:
        epd213.load_picture(Image.new("1", (5000, 4000)))
    assert caught.value.code == "picture_too_large"


def test_canvas_and_bitmap_to_image():
    canvas = epd213.Canvas(rotation=90)
    canvas.rectangle((0, 0, 30, 20), fill="solid")
    image = canvas.to_image()
    assert (image.mode, image.size) == ("1", (122, 250))
    assert image.getpixel((29, 19)) == 0 and image.getpixel((30, 19)) == 255
    assert epd213.load_picture(canvas, fit=None).to_image().tobytes() == image.tobytes()
    # A canvas drawn with a picture gets its pixels.
    other = epd213.Canvas(rotation=90)
    other.draw(0, 0, image)
    assert other.to_image().tobytes() == image.tobytes()


def test_files_in_bytes_and_jpeg(tmp_path):
    image = scene().convert("RGB")
    for name in ["picture.png", "picture.jpg"]:
        path = tmp_path / name
        image.save(path)
        from_file = epd213.load_picture(path, dither="atkinson", contrast=150)
        assert epd213.load_picture(path.read_bytes(), dither="atkinson", contrast=150) == from_file
    with pytest.raises(epd213.PictureError) as caught:
        epd213.load_picture((tmp_path / "picture.png").read_bytes()[:60])
    assert caught.value.code == "bad_png"


def random_bits(width, height, seed=5):
    import random

    rng = random.Random(seed)
    image = Image.new("1", (width, height), 1)
    image.putdata([rng.choice((0, 255)) for _ in range(width * height)])
    return image


def black_set(picture):
    return {(x, y) for y in range(picture.height) for x in range(picture.width)
            if picture.pixel(x, y) == "black"}


def test_fit_none_keeps_a_1_bit_picture_pixel_for_pixel_and_centres_it():
    image = random_bits(101, 50)
    for dither in ("floyd_steinberg", "threshold", "atkinson", "ordered"):
        placed = epd213.load_picture(image, fit="none", dither=dither)
        assert (placed.width, placed.height) == (250, 122)
        expected = {(x + 74, y + 36) for y in range(50) for x in range(101) if image.getpixel((x, y)) == 0}
        assert black_set(placed) == expected, dither
    # Larger than the box: its middle, cut off around.
    big = random_bits(260, 130)
    placed = epd213.load_picture(big, fit="none", size=(250, 122))
    assert black_set(placed) == {(x, y) for y in range(122) for x in range(250) if big.getpixel((x + 5, y + 4)) == 0}


def test_fit_cover_fills_the_box_and_contain_leaves_margins():
    image = random_bits(125, 100)  # scaled by 2 to cover 250 x 122: 39 rows cut at the top
    covered = epd213.load_picture(image, fit="cover", dither="threshold")
    assert black_set(covered) == {(x, y) for y in range(122) for x in range(250)
                                  if image.getpixel((x // 2, (y + 39) // 2)) == 0}
    contained = epd213.load_picture(Image.new("L", (125, 100), 0), fit="contain", dither="threshold")
    assert black_set(contained) == {(x, y) for y in range(122) for x in range(48, 48 + 153)}
    legacy = epd213.load_picture(Image.new("L", (125, 100), 0), fit=(250, 122), dither="threshold")
    assert legacy == contained
    assert epd213.load_picture(Image.new("L", (30, 20), 0), fit="cover", size=(10, 10)).width == 10


def test_refresh_and_show_take_fit(tmp_path):
    run = simrun.run(
        """
        import random
        from PIL import Image
        import epd213
        rng = random.Random(3)
        small = Image.new("1", (100, 50), 1)
        small.putdata([rng.choice((0, 255)) for _ in range(5000)])
        with epd213.Panel() as panel:
            panel.refresh(small, fit="none")
            panel.show(Image.new("L", (125, 10), 0), fit="cover")
            try:
                panel.show(small, fit="stretch")
            except ValueError as e:
                print(e)
        small.save("small.png")
        """,
        tmp_path,
    )
    assert run.status == 0, run.err
    assert run.out == 'fit is "contain", "cover" or "none", not "stretch"\n'
    first, second = run.glass()
    small = Image.open(tmp_path / "small.png").convert("1")
    assert {p for p in first_black(first)} == {(x + 75, y + 36) for y in range(50) for x in range(100)
                                               if small.getpixel((x, y)) == 0}
    assert first_black(second) == {(x, y) for y in range(122) for x in range(250)}  # covered


def first_black(image):
    return {(x, y) for y in range(image.height) for x in range(image.width) if image.getpixel((x, y)) == 0}
