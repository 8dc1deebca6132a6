"""What a PIL user types works, or fails in one line of Python's words: PIL's colours, files as
pictures, the package's own exception names, messages that name keywords and numpy dtypes."""

import io
import pathlib
import pickle

import numpy
import pytest
from PIL import Image

import epd213


@pytest.mark.parametrize(
    "color, expected",
    [(0, "black"), (False, "black"), ("black", "black"), (1, "white"), (255, "white"),
     (True, "white"), ("white", "white")],
)
def test_colours_as_pil_means_them(color, expected):
    canvas = epd213.Canvas()
    canvas.clear("black" if expected == "white" else "white")
    canvas.set_pixel(3, 4, color)
    canvas.text(20, 20, "X", epd213.font8, ink=color, background=None)
    assert canvas.pixel(3, 4) == expected
    ink = {canvas.pixel(x, y) for x in range(20, 25) for y in range(20, 28)}
    assert expected in ink


@pytest.mark.parametrize("color, error", [(2, ValueError), (254, ValueError), (-1, ValueError),
                                          (0.0, TypeError), (None, TypeError)])
def test_other_colours_are_refused_naming_the_choices(color, error):
    with pytest.raises(error, match=r'^a colour is "black", "white", 0 \(black\), 1 or 255 \(white\), not '):
        epd213.Canvas().set_pixel(0, 0, color)


def test_fill_true_is_solid_and_false_outline():
    solid, outline = epd213.Canvas(), epd213.Canvas()
    solid.rectangle((0, 0, 5, 5), fill=True)
    outline.rectangle((0, 0, 5, 5), fill=False)
    assert solid.pixel(2, 2) == "black" and outline.pixel(2, 2) == "white"
    assert outline.pixel(0, 2) == "black"


def test_files_paths_and_bytes_are_pictures(tmp_path):
    picture = Image.new("L", (100, 50), 255)
    picture.paste(0, (0, 0, 50, 50))
    path = tmp_path / "half.png"
    picture.save(path)
    picture.save(tmp_path / "half.jpg", quality=95)
    expected = epd213.load_picture(str(path))
    data = path.read_bytes()
    with open(path, "rb") as file:
        from_file = epd213.load_picture(file)
    assert from_file == expected
    assert epd213.load_picture(pathlib.Path(path)) == expected
    assert epd213.load_picture(io.BytesIO(data)) == expected
    assert epd213.load_picture(data) == expected
    stream = io.BytesIO(b"header" + data)
    stream.seek(6)  # from where the file stands
    assert epd213.load_picture(stream) == expected
    jpeg = (tmp_path / "half.jpg").read_bytes()
    assert epd213.load_picture(io.BytesIO(jpeg)).pixel(10, 60) == "black"
    with pytest.raises(epd213.PictureError) as empty:
        epd213.load_picture(io.BytesIO(b""))
    assert (empty.value.code, empty.value.message) == ("not_picture", "cannot read the picture data: the file is empty")
    with open(path) as text, pytest.raises(TypeError, match=r'open it with "rb"'):
        epd213.load_picture(text)


def test_exceptions_and_classes_are_named_as_the_package_exports_them():
    for cls in (epd213.Error, epd213.BoardError, epd213.PanelError, epd213.PictureError,
                epd213.FontError, epd213.Canvas, epd213.Panel, epd213.TextFont, epd213.Bitmap):
        assert cls.__module__ == "epd213"
        assert getattr(epd213, cls.__qualname__) is cls
    error = epd213.PanelError("no_link", "the panel did not start the refresh")
    assert repr(pickle.loads(pickle.dumps(error))) == repr(error)
    with pytest.raises(epd213.PictureError) as missing:
        epd213.load_picture("/nonexistent.png")
    assert type(missing.value).__module__ + "." + type(missing.value).__qualname__ == "epd213.PictureError"


def test_messages_name_the_numpy_dtype():
    for dtype in ("float64", "int32", "uint16"):
        with pytest.raises(TypeError, match=rf"^a picture array holds uint8 or bool values, not {dtype}$"):
            epd213.load_picture(numpy.zeros((10, 10), dtype=dtype))


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda c: c.rectangle(0, 0, 10, 10),
         "rect is (x, y, width, height) in whole pixels, one tuple; not 0"),
        (lambda c: c.line(0, 0, 5, "5"), "Canvas.line(): y1 is an int, not str '5'"),
        (lambda c: c.circle(1.5, 2, 3), "Canvas.circle(): cx is an int, not float 1.5"),
        (lambda c: c.line(0, 0, 5), "Canvas.line() needs y1"),
        (lambda c: c.point(0, 0, colour="red"),
         "Canvas.point() has no argument colour= (it takes x, y, color, size)"),
        (lambda c: c.text(0, 0, "x", 3),
         "Canvas.text(): font is an epd213.Font or an epd213.TextFont, not int 3"),
        (lambda c: c.text(0, 0, "x", Image.new("1", (1, 1))),
         "Canvas.text(): font is an epd213.Font or an epd213.TextFont, not Image"),
        (lambda c: c.draw_text(0, 0, "x", None),
         "Canvas.draw_text(): font is an epd213.TextFont, not NoneType None"),
        (lambda c: setattr(c, "rotation", "90"), "Canvas.rotation is an int, not str '90'"),
        (lambda c: epd213.Panel(17), "Panel() takes keyword arguments only (gpiochip=, "),
        (lambda c: epd213.Panel(reset_pin="17"), "Panel(): reset_pin is an int, not str '17'"),
        (lambda c: epd213.TextFont.find(3, 12), "TextFont.find(): pattern is a str, not int 3"),
        (lambda c: epd213.measure_text("x", "font"),
         "measure_text(): font is an epd213.TextFont, not str 'font'"),
        (lambda c: epd213.Canvas.measure("x", 8), "Canvas.measure(): font is an epd213.Font, not int 8"),
    ],
)
def test_wrong_arguments_raise_one_line_in_pythons_words(call, message):
    with pytest.raises(TypeError) as error:
        call(epd213.Canvas())
    text = str(error.value)
    assert text.startswith(message)
    assert "\n" not in text and "epd213::" not in text and "incompatible" not in text
    assert error.value.__context__ is None or error.value.__suppress_context__  # nor chained
