"""Drawing and text from Python: the calls reach the C++ canvas and text engine, and their
arguments are checked as Python expects."""

import pytest

import epd213


def black_pixels(canvas):
    return {(x, y) for y in range(canvas.height) for x in range(canvas.width) if canvas.pixel(x, y) == "black"}


def test_shapes():
    canvas = epd213.Canvas()
    canvas.rectangle((10, 10, 5, 4))
    outline = {(x, y) for x in range(10, 15) for y in range(10, 14)} - {
        (x, y) for x in range(11, 14) for y in range(11, 13)
    }
    assert black_pixels(canvas) == outline
    canvas.clear()
    canvas.rectangle((10, 10, 5, 4), fill="solid")
    canvas.rectangle((11, 11, 3, 2), color="white", fill="solid")
    assert black_pixels(canvas) == outline
    canvas.clear("black")
    assert canvas.pixel(0, 0) == "black" and canvas.pixel(-1, 0) == "white"  # off the canvas: white
    canvas.clear()
    canvas.line(0, 0, 9, 0, style="dotted")
    assert black_pixels(canvas) == {(2, 0), (5, 0), (8, 0)}  # every third pixel of the walk
    canvas.clear()
    canvas.point(5, 5, size=2)
    assert black_pixels(canvas) == {(x, y) for x in range(4, 7) for y in range(4, 7)}
    canvas.clear()
    canvas.circle(50, 50, 0)
    assert black_pixels(canvas) == {(50, 50)}


def test_rotation():
    canvas = epd213.Canvas(rotation=90)
    assert (canvas.width, canvas.height, canvas.rotation) == (122, 250, 90)
    canvas.set_pixel(0, 0)
    # The canvas's top edge runs along the glass's right edge.
    assert canvas.to_glass((0, 0, 1, 1)) == (249, 0, 1, 1)
    canvas.rotation = 0
    assert (canvas.width, canvas.height) == (250, 122)
    assert canvas.pixel(249, 0) == "black"  # the picture on the glass stays


def test_builtin_text():
    canvas = epd213.Canvas()
    assert epd213.Canvas.measure("Hi\nthere", epd213.font16) == (5 * 11, 2 * 16)
    canvas.text(0, 0, "\u2588\u2588", epd213.font8, background="black")  # no glyph: cells of background
    assert black_pixels(canvas) == {(x, y) for x in range(10) for y in range(8)}
    assert (epd213.font40.width, epd213.font40.height) == (22, 40)


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda c: c.set_pixel(0, 0, "grey"), ValueError),
        (lambda c: c.rectangle((0, 0, 5, 5), fill="hatched"), ValueError),
        (lambda c: c.line(0, 0, 5, 5, style="dashed"), ValueError),
        (lambda c: c.rectangle((0, 0, 5)), TypeError),
        (lambda c: c.rectangle("0,0,5,5"), TypeError),
        (lambda c: c.rectangle((0, 0, 5.0, 5)), TypeError),
        (lambda c: c.rectangle((0, 0, 10**6, 5)), ValueError),
        (lambda c: c.text(0, 0, "x", "font16"), TypeError),
        (lambda c: c.text(0, 0, "x", epd213.font16, background=2.5), TypeError),
        (lambda c: c.text(0, 0, "x", epd213.font16, background=2), ValueError),
        (lambda c: setattr(c, "rotation", 45), ValueError),
        (lambda c: c.draw(0, 0, object()), TypeError),
    ],
)
def test_bad_arguments(call, error):
    with pytest.raises(error):
        call(epd213.Canvas())


def test_truetype_text_and_metrics():
    sans = epd213.TextFont.find("DejaVu Sans:bold", 32)
    assert (sans.family, sans.style, sans.size, sans.builtin) == ("DejaVu Sans", "Bold", 32, False)
    canvas = epd213.Canvas()
    drawn = canvas.draw_text(10, 40, "21.5 °C", sans)
    assert drawn.baseline == 40 and drawn.lines == 1 and drawn.missing == 0 and drawn.fits
    measured = epd213.measure_text("21.5 °C", sans)
    x, y, w, h = drawn.ink
    assert (x - 10, y - 40, w, h) == measured.ink
    pixels = black_pixels(canvas)
    assert pixels and all(x <= px < x + w and y <= py < y + h for px, py in pixels)
    # The same font from its file.
    loaded = epd213.TextFont.load(sans.file, 32)
    assert epd213.measure_text("21.5 °C", loaded).ink == measured.ink


def test_text_in_a_box():
    canvas = epd213.Canvas()
    metrics = canvas.draw_text((0, 0, 100, 122), "one two three four five", epd213.font16, wrap=True)
    assert metrics.lines > 1 and metrics.fits
    cut = canvas.draw_text((0, 0, 100, 122), "one two three four five", epd213.font16, wrap=True, max_lines=1)
    assert cut.lines == 1 and not cut.fits
    # A built-in font goes through the same calls.
    assert epd213.measure_text("Hi", epd213.font24).advance[2] == 2 * epd213.font24.width


def test_missing_characters_are_counted():
    sans = epd213.TextFont.find("DejaVu Sans", 20)
    sans.set_system_fallback(False)
    assert epd213.measure_text("東京", sans).missing == 2


def test_font_errors(tmp_path):
    (tmp_path / "text.ttf").write_text("not a font")
    for path, code in [(tmp_path / "missing.ttf", "file_not_found"), (tmp_path / "text.ttf", "not_font")]:
        with pytest.raises(epd213.FontError) as caught:
            epd213.TextFont.load(path, 20)
        assert caught.value.code == code
    with pytest.raises(epd213.FontError) as caught:
        epd213.TextFont.find("No Such Family At All", 20)
    assert caught.value.code == "file_not_found"
    with pytest.raises(ValueError):
        epd213.TextFont.find("DejaVu Sans", 5)
    with pytest.raises(ValueError):
        epd213.TextFont.find("DejaVu Sans", 20).set_rendering("blurred")


def test_text_takes_either_kind_of_font_anchored_at_the_top_left():
    sans = epd213.TextFont.find("DejaVu Sans", 20)
    one, other = epd213.Canvas(), epd213.Canvas()
    metrics = one.text(10, 30, "Grüße", sans)
    assert repr(metrics) == repr(other.draw_text(10, 30, "Grüße", sans, anchor="top_left"))
    assert black_pixels(one) == black_pixels(other) and black_pixels(one)
    assert metrics.advance[1] == 30  # its top is at y
    one.clear(), other.clear()
    box = (5, 60, 100, 60)
    one.text(box, "a longer note that wraps", sans, wrap=True, align="center")
    other.draw_text(box, "a longer note that wraps", sans, wrap=True, align="center")
    assert black_pixels(one) == black_pixels(other) and black_pixels(one)
    one.clear(), other.clear()
    assert one.text(10, 30, "Hi", epd213.font16, ink="black", background="white") is None  # built-in
    other.draw_text(10, 30, "Hi", epd213.font16, anchor="top_left")
    assert black_pixels(one) == black_pixels(other)
    with pytest.raises(ValueError, match="background= is for a built-in font"):
        one.text(0, 0, "x", sans, background="white")
