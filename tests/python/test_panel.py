"""The panel from Python on the simulated board: pictures on the glass, errors, Ctrl-C, threads,
the context manager. Every test runs its script in an interpreter of its own (simrun)."""

import signal

import pytest
from PIL import Image, ImageChops

import epd213
import simrun


def same(a, b):
    return a.size == b.size and ImageChops.difference(a.convert("L"), b.convert("L")).getbbox() is None


def test_pictures_land_on_the_glass(tmp_path):
    run = simrun.run(
        """
        import epd213
        from PIL import Image, ImageDraw

        # Mode "1" at the glass's size: pixel for pixel.
        exact = Image.new("1", (250, 122), 1)
        draw = ImageDraw.Draw(exact)
        draw.ellipse((5, 5, 115, 115), outline=0, width=3)
        draw.text((130, 50), "Hello, glass", fill=0)
        for x in range(130, 245, 3):
            draw.point((x, 100), fill=0)
        exact.save("exact.png")

        # RGB of another size: fitted and dithered as load_picture does it.
        photo = Image.radial_gradient("L").resize((300, 200)).convert("RGB")
        photo.save("photo.png")

        # Only an area, partial: the rest of the glass keeps the photo.
        patch = Image.new("L", (250, 122), 255)
        ImageDraw.Draw(patch).rectangle((20, 40, 119, 69), fill=0)
        patch.save("patch.png")

        with epd213.Panel() as panel:
            panel.refresh(exact)
            panel.refresh(photo, mode="fast")
            panel.refresh(patch, area=(10, 40, 120, 30))
        """,
        tmp_path,
    )
    assert run.status == 0, run.err
    assert run.modes() == ["full", "fast", "partial"]
    glass = run.glass()
    assert same(glass[0], Image.open(tmp_path / "exact.png"))
    fitted = epd213.load_picture(Image.open(tmp_path / "photo.png")).to_image()
    assert same(glass[1], fitted)
    # The area grows to whole 8-pixel bands in y.
    x, y, w, h = epd213.Panel.aligned((10, 40, 120, 30))
    assert (x, y, w, h) == (10, 34, 120, 40)
    expected = fitted.copy()
    expected.paste(Image.open(tmp_path / "patch.png").convert("1").crop((x, y, x + w, y + h)), (x, y))
    assert same(glass[2], expected)
    assert run.asleep_at_end()


def test_arrays_and_bytes_land_pixel_for_pixel(tmp_path):
    pytest.importorskip("numpy")
    run = simrun.run(
        """
        import numpy as np
        import epd213

        white = np.ones((122, 250), dtype=bool)
        white[10:20, 30:200] = False             # a black bar
        packed = np.packbits(white, axis=1)      # 122 rows of 32 bytes, a set bit white
        packed[:, 0] = 0                         # the first 8 columns black
        with epd213.Panel() as panel:
            panel.refresh(white)
            panel.refresh(bytes(packed))
            panel.refresh(white[::-1, :])        # a view with a negative stride: upside down
        """,
        tmp_path,
    )
    assert run.status == 0, run.err
    first, second, third = [list(g.getdata()) for g in run.glass()]
    black = [(x, y) for y in range(122) for x in range(250) if first[y * 250 + x] == 0]
    assert black == [(x, y) for y in range(10, 20) for x in range(30, 200)]
    assert [(x, y) for y in range(122) for x in range(250) if second[y * 250 + x] == 0] == sorted(
        set(black) | {(x, y) for y in range(122) for x in range(8)}, key=lambda p: (p[1], p[0])
    )
    assert [(x, y) for y in range(122) for x in range(250) if third[y * 250 + x] == 0] == [
        (x, y) for y in range(102, 112) for x in range(30, 200)
    ]


def test_show_sends_only_what_changed(tmp_path):
    run = simrun.run(
        """
        import epd213
        canvas = epd213.Canvas()
        canvas.text(10, 10, "12:00", epd213.font40)
        with epd213.Panel(full_every=2) as panel:
            reasons = []
            for text in ["12:00", "12:01", "12:02", "12:03"]:
                canvas.text(10, 10, text, epd213.font40, background="white")
                panel.show(canvas)
                reasons.append(panel.counts.last_reason)
            panel.show(canvas.to_image())
            reasons.append(panel.counts.last_reason)
            print(" ".join(reasons), panel.counts.unchanged)
        """,
        tmp_path,
    )
    assert run.status == 0, run.err
    assert run.out.split() == ["first", "changed", "changed", "count", "unchanged", "1"]
    assert run.modes() == ["full", "partial", "partial", "full"]


ERRORS = [
    # name, EPD213_SIM_FAULT, the class, the code
    ("no permission for the GPIO chip", "gpiochip-denied", "BoardError", "gpiochip_denied"),
    ("a line held by another program", "line-busy", "BoardError", "line_busy"),
    ("SPI not enabled", "no-spi", "BoardError", "spi_not_found"),
    ("an SPI transfer fails", "spi-write-fails:3", "BoardError", "spi_write_failed"),
    ("the panel never ready", "busy-stuck", "PanelError", "panel_not_ready"),
    ("nothing reaches the panel", "no-link", "PanelError", "no_link"),
    ("the busy line unreadable", "busy-unreadable", "PanelError", "busy_unreadable"),
]


@pytest.mark.parametrize("fault, cls, code", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_each_failure_raises_its_class(tmp_path, fault, cls, code):
    run = simrun.run(
        """
        import epd213
        try:
            with epd213.Panel(busy_timeout_ms=500) as panel:
                panel.refresh(epd213.Canvas())
        except epd213.Error as e:
            print(type(e).__name__, e.code, isinstance(e, epd213.Error), str(e) == e.message)
            print(e.message)
        """,
        tmp_path,
        env={"EPD213_SIM_FAULT": fault},
    )
    assert run.status == 0, run.err
    first, message = run.out.splitlines()
    assert first == f"{cls} {code} True True"
    assert message  # says what to check


def test_wrong_types_and_values(tmp_path):
    run = simrun.run(
        """
        import epd213
        def outcome(call):
            try:
                call()
            except (TypeError, ValueError) as e:
                return type(e).__name__
            return "ok"
        print(outcome(lambda: epd213.Panel(reset_pin="17")))
        print(outcome(lambda: epd213.Panel(busy_timeout_ms=-1)))
        print(outcome(lambda: epd213.Panel(full_share=2.0)))
        print(outcome(lambda: epd213.Panel(colour="red")))
        with epd213.Panel() as panel:
            canvas = epd213.Canvas()
            print(outcome(lambda: panel.refresh(canvas, mode="slow")))
            print(outcome(lambda: panel.refresh(canvas, area=(1, 2, 3))))
            print(outcome(lambda: panel.refresh(3.5)))
            print(outcome(lambda: panel.refresh(b"too short")))
        print(outcome(lambda: panel.refresh(canvas)))
        """,
        tmp_path,
    )
    assert run.status == 0, run.err
    assert run.out.split() == [
        "TypeError", "ValueError", "ValueError", "TypeError",
        "ValueError", "TypeError", "TypeError", "ValueError",
        "ValueError",  # closed
    ]


INTERRUPTED = """
import epd213
canvas = epd213.Canvas()
canvas.text(10, 40, "interrupted?", epd213.font24)
panel = epd213.Panel()
try:
    panel.refresh(canvas)
except KeyboardInterrupt:
    print("KeyboardInterrupt, asleep:", panel.asleep, flush=True)
    raise
print("not interrupted")
"""


def test_ctrl_c_during_a_refresh_ends_in_keyboard_interrupt_with_the_panel_asleep(tmp_path):
    # The refresh starts at about 0.03 s of virtual time and takes 3 s.
    run = simrun.run(INTERRUPTED, tmp_path, env={"EPD213_SIM_SIGNAL": "INT@1.5"})
    assert run.status == -signal.SIGINT, run.err  # Python's way out of an uncaught KeyboardInterrupt
    assert run.out == "KeyboardInterrupt, asleep: True\n"
    assert "KeyboardInterrupt" in run.err
    assert run.asleep_at_end()
    events = [what for _, what, _ in run.events()]
    assert events.index("refresh") < events.index("deep-sleep")
    assert events[-1] == "end"  # the run's files were completed


def test_a_second_ctrl_c_ends_the_program_at_once(tmp_path):
    run = simrun.run(INTERRUPTED, tmp_path, env={"EPD213_SIM_SIGNAL": "INT@1.5,INT@1.501"})
    assert run.status == 128 + signal.SIGINT, run.err
    assert run.out == ""


def test_an_empty_or_off_glass_area_is_refused_and_sends_nothing(tmp_path):
    run = simrun.run(
        """
        import epd213
        canvas, portrait = epd213.Canvas(), epd213.Canvas(rotation=90)
        with epd213.Panel() as panel:
            for picture, area in [(canvas, (10, 10, 0, 5)), (canvas, (250, 0, 5, 5)),
                                  (canvas, (-5, 0, 5, 5)), (portrait, (122, 0, 5, 5)),
                                  (bytes(3904), (0, 122, 1, 1))]:
                try:
                    panel.refresh(picture, area=area)
                except ValueError as e:
                    print(e)
            print("asleep:", panel.asleep)
            panel.refresh(canvas, area=(249, 121, 5, 5))
        """,
        tmp_path,
    )
    assert run.status == 0, run.err
    assert run.out.splitlines() == [
        "the area 10,10 0x5 is empty: its width and height must be above 0",
        "the area 250,0 5x5 lies off the canvas (250 x 122)",
        "the area -5,0 5x5 lies off the canvas (250 x 122)",
        "the area 122,0 5x5 lies off the canvas (122 x 250)",
        "the area 0,122 1x1 lies off the glass (250 x 122)",
        "asleep: True",
    ]
    assert len(run.glass()) == 1  # the one area on the glass


TERMINATED = """
import signal, sys
import epd213
canvas = epd213.Canvas()
canvas.text(10, 40, "terminated?", epd213.font24)
print("before:", signal.getsignal(signal.SIGTERM) is signal.SIG_DFL)
try:
    with epd213.Panel() as panel:
        try:
            panel.refresh(canvas)
        finally:
            print("refresh ended, asleep:", panel.asleep, flush=True)
except SystemExit as stop:
    print("SystemExit", stop.code, "closed:", panel.closed, flush=True)
    print("after:", signal.getsignal(signal.SIGTERM) is signal.SIG_DFL, flush=True)
    raise
print("not terminated")
"""


def test_sigterm_during_a_refresh_ends_in_system_exit_143_after_the_panel_sleeps(tmp_path):
    run = simrun.run(TERMINATED, tmp_path, env={"EPD213_SIM_SIGNAL": "TERM@1.5"})
    assert run.status == 143, run.err
    assert run.out == (
        "before: True\nrefresh ended, asleep: True\nSystemExit 143 closed: True\nafter: True\n"
    )
    assert run.asleep_at_end()
    events = [(t, what) for t, what, _ in run.events()]
    refresh = next(t for t, what in events if what == "refresh")
    asleep = next(t for t, what in events if what == "deep-sleep")
    assert refresh < asleep < 4.0  # after the refresh under way, not after another one
    assert events[-1][1] == "end"


def test_sigterm_with_a_handler_of_the_programs_own_stops_the_refresh_and_keeps_the_handler(tmp_path):
    run = simrun.run(
        """
        import signal
        import epd213
        caught = []
        signal.signal(signal.SIGTERM, lambda s, f: caught.append(s))
        with epd213.Panel() as panel:
            try:
                panel.refresh(epd213.Canvas())
            except epd213.PanelError as e:
                print(e.code, "caught:", caught, "asleep:", panel.asleep, flush=True)
        print("handler kept:", signal.getsignal(signal.SIGTERM) is not signal.SIG_DFL)
        """,
        tmp_path,
        env={"EPD213_SIM_SIGNAL": "TERM@1.5"},
    )
    assert run.status == 0, run.err
    assert run.out == f"interrupted caught: [{int(signal.SIGTERM)}] asleep: True\nhandler kept: True\n"


def test_another_thread_runs_while_the_panel_refreshes(tmp_path):
    run = simrun.run(
        """
        import threading, time
        import epd213
        ticks, done = [], threading.Event()
        def tick():
            while not done.is_set():
                ticks.append(time.monotonic())
                time.sleep(0.001)
        thread = threading.Thread(target=tick)
        thread.start()
        with epd213.Panel() as panel:
            start = time.monotonic()
            panel.refresh(epd213.Canvas())
            end = time.monotonic()
        done.set()
        thread.join()
        print(end - start, sum(start < t < end for t in ticks))
        """,
        tmp_path,
        env={"EPD213_SIM_PACE": "10"},  # 3 s of virtual time take 0.3 s
    )
    assert run.status == 0, run.err
    seconds, ticks = run.out.split()
    assert float(seconds) >= 0.25
    assert int(ticks) >= 10  # with the GIL held there would be none


def test_the_context_manager_sleeps_and_releases_on_an_exception(tmp_path):
    run = simrun.run(
        """
        import epd213
        try:
            with epd213.Panel() as panel:
                panel.refresh(epd213.Canvas())
                raise RuntimeError("in the block")
        except RuntimeError as e:
            print(e, panel.closed)
        with epd213.Panel() as again:  # the lines were released
            print("reopened", again.asleep)
        """,
        tmp_path,
    )
    assert run.status == 0, run.err
    assert run.out == "in the block True\nreopened True\n"
    assert run.asleep_at_end()


def test_a_failure_in_the_block_is_the_one_raised(tmp_path):
    # The panel stays busy: the refresh fails, and so does the sleep when the block is left.
    run = simrun.run(
        """
        import epd213
        try:
            with epd213.Panel(busy_timeout_ms=300) as panel:
                panel.refresh(epd213.Canvas())
        except epd213.PanelError as e:
            print(e.code, panel.closed)
        """,
        tmp_path,
        env={"EPD213_SIM_FAULT": "busy-stuck"},
    )
    assert run.status == 0, run.err
    assert run.out == "panel_not_ready True\n"


def test_each_policy_keyword_reaches_show(tmp_path):
    run = simrun.run(
        """
        import math
        import epd213

        def outcome(**config):
            try:
                with epd213.Panel(**config):
                    return "ok"
            except ValueError as e:
                return str(e)

        for key, values in [("max_windows", [0, 1, 16, 17]), ("full_every", [-1, 0]),
                            ("full_after_minutes", [-1, 0]),
                            ("full_share", [-0.01, 0.0, 1.0, 1.01, math.nan]),
                            ("busy_timeout_ms", [0, 4294967295, 4294967296]),
                            ("cleanup", ["fast", "partial"]), ("busy_pin", [17, 9]),
                            ("dc_pin", [24]), ("spi_hz", [9999, 10000, 20000000, 20000001])]:
            for value in values:
                print(key, value, outcome(**{key: value}))

        def boxes(*rects):
            canvas = epd213.Canvas()
            for rect in rects:
                canvas.rectangle(rect, fill="solid")
            return canvas

        def shows(pictures, **config):
            done = []
            with epd213.Panel(**config) as panel:
                for picture in pictures:
                    panel.show(picture)
                    done.append(f"{panel.counts.last_reason}/{panel.counts.last_windows}")
            print(*done)

        white, small = epd213.Canvas(), boxes((100, 50, 4, 4))
        two_corners, black = boxes((0, 0, 8, 8), (240, 112, 8, 8)), boxes((0, 0, 250, 122))
        for max_windows in [4, 1, 2]:
            shows([white, two_corners], max_windows=max_windows)
        for share in [0.5, 1.0, 0.0]:
            shows([white, black, white, small], full_share=share)
        shows([white, small], first_full=False)
        shows([white] + [boxes((10 * i, 0, 4, 4)) for i in range(7)], full_every=0)
        shows([white, small, white, small], full_every=1)
        shows([white, black], cleanup="fast")
        """,
        tmp_path,
    )
    assert run.status == 0, run.err
    assert run.out.splitlines() == [
        "max_windows 0 max_windows 0 is outside 1 .. 16",
        "max_windows 1 ok",
        "max_windows 16 ok",
        "max_windows 17 max_windows 17 is outside 1 .. 16",
        "full_every -1 full_every -1 is below 0",
        "full_every 0 ok",
        "full_after_minutes -1 full_after_minutes -1 is below 0",
        "full_after_minutes 0 ok",
        "full_share -0.01 full_share -0.01 is outside 0 .. 1",
        "full_share 0.0 ok",
        "full_share 1.0 ok",
        "full_share 1.01 full_share 1.01 is outside 0 .. 1",
        "full_share nan full_share nan is outside 0 .. 1",
        "busy_timeout_ms 0 ok",
        "busy_timeout_ms 4294967295 ok",
        "busy_timeout_ms 4294967296 busy_timeout_ms is 0 .. 4294967295",
        "cleanup fast ok",
        'cleanup partial cleanup is "full" or "fast", not "partial"',
        "busy_pin 17 reset_pin and busy_pin are both GPIO 17: each needs a line",
        "busy_pin 9 busy_pin GPIO 9 is one of SPI 0's lines (GPIO 7-11), which the panel's SPI uses",
        "dc_pin 24 dc_pin and busy_pin are both GPIO 24: each needs a line",
        "spi_hz 9999 spi_hz 9999 is outside 10000 .. 20000000 (the Pi's slowest SPI clock, the controller's fastest)",
        "spi_hz 10000 ok",
        "spi_hz 20000000 ok",
        "spi_hz 20000001 spi_hz 20000001 is outside 10000 .. 20000000 (the Pi's slowest SPI clock, the controller's fastest)",
        # Two corners changed: two windows, unless max_windows says one.
        "first/1 changed/2",
        "first/1 changed/1",
        "first/1 changed/2",
        # All of the glass changed: a clean-up, unless full_share is 1; with 0 any change is one.
        "first/1 area/1 area/1 changed/1",
        "first/1 changed/1 changed/1 changed/1",
        "first/1 area/1 area/1 area/1",
        "first/1 changed/1",
        "first/1 " + " ".join(["changed/1"] * 7),  # full_every=0: never by count
        "first/1 changed/1 count/1 changed/1",
        "first/1 area/1",
    ]
    assert run.modes() == (
        ["full", "partial"] * 3  # max_windows
        + ["full", "full", "full", "partial"]  # full_share 0.5
        + ["full", "partial", "partial", "partial"]  # 1.0
        + ["full"] * 4  # 0.0
        + ["partial", "partial"]  # first_full=False: the first one partial too
        + ["full"] + ["partial"] * 7  # full_every=0
        + ["full", "partial", "full", "partial"]  # full_every=1
        + ["fast", "fast"]  # cleanup="fast": the first one and the clean-up
    )


def test_the_wiring_keywords_reach_the_board(tmp_path):
    run = simrun.run(
        """
        import epd213
        for pins in [{}, {"reset_pin": 5, "dc_pin": 6, "busy_pin": 13}]:
            try:
                with epd213.Panel(busy_timeout_ms=5000, **pins) as panel:
                    print(repr(panel), end=" ")
                    panel.refresh(epd213.Canvas())
                    print(repr(panel), panel.setup, end=" ")
                    panel.sleep()
                    print(repr(panel), panel.asleep, panel.setup, repr(panel.counts))
                print(repr(panel), panel.closed)
                panel.close()  # again: nothing
                try:
                    panel.counts
                except ValueError as e:
                    print(e)
            except epd213.Error as e:
                print(type(e).__name__, e.code)
        """,
        tmp_path,
        env={"EPD213_SIM_WIRING": "reset=5,dc=6,busy=13"},
    )
    assert run.status == 0, run.err
    lines = run.out.splitlines()
    assert lines[0].startswith("<epd213.Panel asleep> PanelError ")  # nothing on the usual pins
    assert lines[1:] == [
        "<epd213.Panel asleep> <epd213.Panel awake> normal <epd213.Panel asleep> True none "
        "<epd213.RefreshCounts full=1 fast=0 partial=0 unchanged=0 last_reason=none>",
        "<epd213.Panel closed> True",
        "the panel is closed",
    ]
    assert run.modes() == ["full"]
    # The reset line the keywords name was driven (the README's GPIO 17 is not wired here).
    assert "\n0r\n" in run.vcd.read_text()
    assert "GPIO 5 is not wired" not in run.err


def test_rotation_turns_pictures_and_canvases_clockwise_as_pils_transpose(tmp_path):
    run = simrun.run(
        """
        import random
        from PIL import Image
        import epd213
        rng = random.Random(9)
        def bits(w, h):
            image = Image.new("1", (w, h), 1)
            image.putdata([rng.choice((0, 255)) for _ in range(w * h)])
            return image
        portrait, landscape = bits(122, 250), bits(250, 122)
        portrait.save("portrait.png")
        landscape.save("landscape.png")
        for rotation, picture in [(90, portrait), (270, portrait), (180, landscape)]:
            with epd213.Panel(rotation=rotation) as panel:
                panel.refresh(picture)
        canvas = epd213.Canvas(rotation=90)
        canvas.draw(0, 0, portrait)
        with epd213.Panel(rotation=270) as panel:
            assert panel.rotation == 270 and epd213.Canvas(rotation=panel.rotation).width == 122
            panel.refresh(canvas)  # the panel's turn, not the canvas's
            try:
                panel.show(epd213.Canvas())
            except ValueError as e:
                print(e)
        with epd213.Panel() as panel:
            panel.refresh(canvas)  # rotation 0: the canvas's own
        """,
        tmp_path,
    )
    assert run.status == 0, run.err
    assert run.out == (
        "a 250 x 122 canvas does not fit the panel turned by 270 degrees (rotation): "
        "give it 122 x 250 pixels\n"
    )
    portrait = Image.open(tmp_path / "portrait.png").convert("1")
    landscape = Image.open(tmp_path / "landscape.png").convert("1")
    expected = [
        portrait.transpose(Image.Transpose.ROTATE_270),  # 90: a quarter turn clockwise
        portrait.transpose(Image.Transpose.ROTATE_90),
        landscape.transpose(Image.Transpose.ROTATE_180),
        portrait.transpose(Image.Transpose.ROTATE_90),  # the panel's 270
        portrait.transpose(Image.Transpose.ROTATE_270),  # Canvas(rotation=90) alone
    ]
    glass = run.glass()
    assert len(glass) == len(expected)
    for shown, wanted in zip(glass, expected):
        assert shown.tobytes() == wanted.tobytes()
