"""Every panel of the family from Python: epd213.panels(), Panel(panel=..., waveform=...), its
size, canvases of each panel's glass with red on the tri-colour ones, pictures fitted to the
panel, and the refusals. Other panels' pictures are read from the wire (the VCD trace), as the
simulated controller knows the default panel's glass only."""

import re

import pytest

import epd213
import simrun

IDS = [p.id for p in epd213.panels()]


def plane_bytes(canvas, info, red=False):
    """The RAM bytes of one plane of `canvas` (landscape, rotation 0) as the panel takes them: a
    clear bit black in the black/white plane (sources past the glass set, as on a white frame),
    a set bit red in the red plane."""
    w, h = info.size
    along_gates = w != 200 and w != 400  # the 2.13" and 2.9" glass: x runs along the gates
    sources = h if along_gates else w
    row_bytes = (sources + 7) // 8
    rows = w if along_gates else h
    out = bytearray(rows * row_bytes) if red else bytearray(b"\xff" * (rows * row_bytes))
    for y in range(h):
        for x in range(w):
            pixel = canvas.pixel(x, y)
            if pixel == ("red" if red else "black"):
                row, source = (x, h - 1 - y) if along_gates else (y, x)
                out[row * row_bytes + source // 8] ^= 0x80 >> (source % 8)
    return bytes(out)


def last_write(run, command, size):
    for c, data, _ in reversed(run.commands()):
        if c == command and len(data) == size:
            return bytes(data)
    return None


def test_the_list_and_each_panels_canvas():
    panels = epd213.panels()
    assert panels[0].id == "213-ssd1680" and panels[0].default
    assert [p.default for p in panels].count(True) == 1
    assert len(set(IDS)) == len(IDS) >= 9
    for p in panels:
        assert p.size == (p.width, p.height) and p.width >= p.height
        assert "full" in p.refreshes
        assert (p.waveform_bytes > 0) == (p.id in ("213-ssd1680-hostlut", "213-ssd1675a", "213-ssd1675b"))
        tri = p.colors == ("black", "white", "red")
        assert tri == (p.id in ("213-ssd1680-bwr", "213-uc8151d"))
        assert not (tri and "partial" in p.refreshes)
        for panel in (p.id, p):
            canvas = epd213.Canvas(panel=panel)
            assert (canvas.width, canvas.height) == p.size
            assert canvas.colors == p.colors
        portrait = epd213.Canvas(90, panel=p.id)
        assert (portrait.width, portrait.height) == (p.height, p.width)
    assert (epd213.Canvas().width, epd213.Canvas().height) == (250, 122)

    bwr = epd213.Canvas(panel="213-ssd1680-bwr")
    bwr.rectangle((10, 10, 20, 20), "red", "solid")
    bwr.set_pixel(15, 15, "black")
    assert [bwr.pixel(x, 15) for x in (9, 10, 15, 29, 30)] == ["white", "red", "black", "red", "white"]
    image = bwr.to_image()
    assert image.mode == "RGB" and image.getpixel((10, 10)) == (255, 0, 0)
    assert image.getpixel((15, 15)) == (0, 0, 0) and image.getpixel((0, 0)) == (255, 255, 255)
    bw = epd213.Canvas()
    bw.set_pixel(3, 3, "red")  # drawn black; the panel refuses the canvas
    assert bw.pixel(3, 3) == "black" and bw.to_image().mode == "1"

    with pytest.raises(ValueError, match='unknown panel "213-ssd1608"; known panels: 213-ssd1680, '):
        epd213.Canvas(panel="213-ssd1608")
    with pytest.raises(TypeError, match="panel is None, a panel id"):
        epd213.Canvas(panel=154)


def test_a_panel_of_another_size_gets_its_canvas_and_fitted_pictures(tmp_path):
    run = simrun.run(
        """
        import epd213
        from PIL import Image, ImageDraw

        photo = Image.linear_gradient("L").resize((300, 150)).convert("RGB")
        photo.save("photo.png")
        with epd213.Panel(panel="154-ssd1681") as panel:
            print(panel.id, panel.size, panel.width, panel.height, panel.info.controller)
            canvas = panel.canvas()
            canvas.line(0, 0, 150, 199, size=3)  # a slope tells x from y
            panel.refresh(canvas)
            panel.refresh(photo)
            panel.refresh(canvas, area=(0, 0, 20, 20))
        """,
        tmp_path,
    )
    assert run.status == 0, run.err
    assert run.out == "154-ssd1681 (200, 200) 200 200 SSD1681\n"
    info = epd213.panels()[IDS.index("154-ssd1681")]
    canvas = epd213.Canvas(panel=info)
    canvas.line(0, 0, 150, 199, size=3)
    writes = [bytes(d) for c, d, _ in run.commands() if c == 0x24 and len(d) == 5000]
    assert writes[0] == plane_bytes(canvas, info)
    fitted = epd213.Canvas(panel=info)
    fitted.draw(0, 0, epd213.load_picture(tmp_path / "photo.png", fit=info.size))
    assert plane_bytes(fitted, info) in writes[1:]
    # A partial window of the square glass: 24 sources (3 bytes) by 20 rows.
    assert any(c == 0x24 and len(d) == 60 for c, d, _ in run.commands())


def test_red_reaches_a_tri_colour_panels_red_plane(tmp_path):
    run = simrun.run(
        """
        import epd213
        with epd213.Panel(panel="213-ssd1680-bwr") as panel:
            canvas = panel.canvas()
            canvas.rectangle((0, 0, 100, 40), "red", "solid")
            canvas.text(5, 60, "Hi", epd213.font24)
            panel.refresh(canvas)
        """,
        tmp_path,
    )
    assert run.status == 0, run.err
    info = epd213.panels()[IDS.index("213-ssd1680-bwr")]
    canvas = epd213.Canvas(panel=info)
    canvas.rectangle((0, 0, 100, 40), "red", "solid")
    canvas.text(5, 60, "Hi", epd213.font24)
    assert last_write(run, 0x24, 4000) == plane_bytes(canvas, info)
    assert last_write(run, 0x26, 4000) == plane_bytes(canvas, info, red=True)
    assert run.commands()[-1][:2] == [0x10, [0x01]]


def test_colour_pictures_are_dithered_to_black_white_and_red(tmp_path):
    run = simrun.run(
        """
        import epd213
        from PIL import Image, ImageDraw

        picture = Image.new("RGB", (250, 122), "white")
        draw = ImageDraw.Draw(picture)
        draw.rectangle((0, 0, 99, 59), fill=(255, 0, 0))
        draw.rectangle((150, 80, 249, 121), fill=(0, 0, 0))
        picture.save("red.png")
        with epd213.Panel(panel="213-ssd1680-bwr") as panel:
            panel.refresh(picture)
            panel.refresh("red.png")
        """,
        tmp_path,
    )
    assert run.status == 0, run.err
    # The simulated board carries one panel a run: the black/white one in a run of its own.
    (tmp_path / "bw").mkdir()
    bw = simrun.run(
        """
        import epd213
        with epd213.Panel() as panel:
            panel.refresh("../red.png")
        """,
        tmp_path / "bw",
    )
    assert bw.status == 0, bw.err
    info = epd213.panels()[IDS.index("213-ssd1680-bwr")]
    expected = epd213.Canvas(panel=info)
    expected.rectangle((0, 0, 100, 60), "red", "solid")
    expected.rectangle((150, 80, 100, 42), "black", "solid")
    writes = {c: [bytes(d) for cc, d, _ in run.commands() if cc == c and len(d) == 4000] for c in (0x24, 0x26)}
    writes[0x24] += [bytes(d) for cc, d, _ in bw.commands() if cc == 0x24 and len(d) == 4000]
    # Each picture on the tri-colour panel: the black/white plane then the red one.
    assert writes[0x24][0] == writes[0x24][1] == plane_bytes(expected, info)
    assert writes[0x26][:2] == [plane_bytes(expected, info, red=True)] * 2
    # On the black/white panel the red is a grey (76), dithered as load_picture does.
    grey = epd213.Canvas()
    grey.draw(0, 0, epd213.load_picture(tmp_path / "red.png"))
    assert grey.pixel(50, 30) != grey.pixel(51, 30) or grey.pixel(50, 30) != grey.pixel(50, 31)
    assert writes[0x24][2] == plane_bytes(grey, epd213.panels()[0])


def waveform(size, unbalanced=False):
    wave = bytearray(size)
    if unbalanced:  # LUT 0, group 0, phase A at VSH1 for one frame (SSD1675A: 7 groups)
        wave[0], wave[35] = 0x40, 1
    return bytes(wave)


@pytest.mark.parametrize(
    "keywords, env, message",
    [
        ({"panel": "nope"}, {}, r"unknown panel \"nope\"; known panels: 213-ssd1680, "),
        ({}, {"EPD213_PANEL": "nope"}, r"unknown panel 'nope' \(EPD213_PANEL\); known panels: 213-ssd1680, "),
        ({"panel": "213-ssd1675a"}, {}, r"needs a waveform of 70 bytes"),
        ({"panel": "213-ssd1675a", "waveform": waveform(69)}, {}, r"waveform of 69 bytes .* exactly 70"),
        ({"panel": "213-ssd1675a", "waveform": waveform(71)}, {}, r"waveform of 71 bytes .* exactly 70"),
        ({"panel": "213-ssd1675a", "waveform": waveform(70, True)}, {}, r"not DC balanced: LUT 0 sums to 1"),
        ({"waveform": waveform(70)}, {}, r"holds its own waveform"),
        ({"x_offset": 4}, {}, r"x_offset 4 is not 0 or 8"),
        ({"vcom": 256}, {}, r"vcom is None or 0 .. 255"),
        ({"vcom": 255, "panel": "213-uc8151d"}, {}, r"takes no VCOM byte"),
    ],
)
def test_bad_panel_settings_raise_value_error_and_touch_nothing(tmp_path, keywords, env, message):
    run = simrun.run(
        f"""
        import epd213
        try:
            epd213.Panel(**{keywords!r})
        except ValueError as e:
            print(e)
        """,
        tmp_path,
        env=env,
    )
    assert run.status == 0, run.err
    assert re.search(message, run.out), run.out
    assert not (run.dir / "timeline.txt").exists()


def test_a_good_waveform_is_sent_and_wrong_pictures_are_refused(tmp_path):
    balanced = bytearray(70)
    balanced[0], balanced[35], balanced[36] = 0x60, 1, 1  # phase A at VSH1, phase B at VSL
    (tmp_path / "wave.bin").write_bytes(bytes(balanced))
    run = simrun.run(
        """
        import epd213
        wave = open("wave.bin", "rb").read()
        with epd213.Panel(panel="213-ssd1675a", waveform=wave) as panel:
            panel.clear()
        with epd213.Panel(panel="154-ssd1681") as panel:
            for picture in (epd213.Canvas(), epd213.Canvas(panel="213-ssd1680-bwr")):
                try:
                    panel.refresh(picture)
                except ValueError as e:
                    print(e)
        with epd213.Panel() as panel:
            red = epd213.Canvas()
            red.set_pixel(0, 0, "red")
            try:
                panel.refresh(red)
            except ValueError as e:
                print(e)
        with epd213.Panel(panel="213-ssd1680-bwr") as panel:
            try:
                panel.refresh(panel.canvas(), mode="partial")
            except ValueError as e:
                print(e)
        """,
        tmp_path,
    )
    assert run.status == 0, run.err
    assert last_write(run, 0x32, 70) == bytes(balanced)
    lines = run.out.splitlines()
    assert len(lines) == 4, run.out
    assert lines[0].startswith("a picture of 250 x 122 for panel 154-ssd1681, whose glass is 200 x 200")
    assert lines[1].startswith("a picture of 250 x 122 for panel 154-ssd1681")
    assert lines[2].startswith("red asked of panel 213-ssd1680")
    assert lines[3].startswith("panel 213-ssd1680-bwr has no partial refresh")
    # The refusals sent nothing: one refresh on the wire, the clear.
    assert [c for c, _, _ in run.commands()].count(0x20) == 1


def test_the_environment_chooses_the_panel(tmp_path):
    run = simrun.run(
        """
        import epd213
        with epd213.Panel() as panel:
            print(panel.id, panel.size)
        with epd213.Panel(panel="213-ssd1680") as panel:
            print(panel.id, panel.size)
        """,
        tmp_path,
        env={"EPD213_PANEL": "290-ssd1680"},
    )
    assert run.status == 0, run.err
    assert run.out == "290-ssd1680 (296, 128)\n213-ssd1680 (250, 122)\n"
