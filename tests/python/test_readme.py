"""The README's Python scripts are examples/from_python.py and portrait_frame.py word for word,
and they run on the simulated panel: a full refresh, then five partial ones of the value's box
only; a portrait picture that covers the turned glass, then a caption."""

import os
import pathlib
import re

from PIL import ImageChops

import epd213
import simrun

SOURCE = pathlib.Path(os.environ.get("EPD213_SOURCE_DIR", pathlib.Path(__file__).parents[2]))


def test_the_readme_shows_the_example():
    readme = (SOURCE / "README.md").read_text()
    section = readme.split("## From Python", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"```python\n(.*?)```", section, re.S)
    examples = SOURCE / "examples"
    assert blocks == [(examples / "from_python.py").read_text(), (examples / "portrait_frame.py").read_text()]


def test_the_example_runs_on_the_simulated_panel(tmp_path):
    run = simrun.run((SOURCE / "examples" / "from_python.py").read_text(), tmp_path)
    assert run.status == 0, run.err
    assert run.modes() == ["full"] + ["partial"] * 5
    assert run.asleep_at_end()
    glass = run.glass()
    x, y, w, h = epd213.Panel.aligned((10, 58, 180, 50))
    title_and_icon = (0, 0, 250, 50)
    assert glass[0].crop(title_and_icon).getextrema() == (0, 255)  # something is drawn there
    for before, after in zip(glass, glass[1:]):
        changed = ImageChops.difference(before.convert("L"), after.convert("L")).getbbox()
        assert changed is not None  # the value changed each time
        cx0, cy0, cx1, cy1 = changed
        assert x <= cx0 and y <= cy0 and cx1 <= x + w and cy1 <= y + h  # and only in its box


def test_the_portrait_frame_covers_the_turned_glass(tmp_path):
    run = simrun.run((SOURCE / "examples" / "portrait_frame.py").read_text(), tmp_path)
    assert run.status == 0, run.err
    assert run.asleep_at_end()
    covered, captioned = run.glass()
    # Covered: every row and column of the glass has ink (contain would leave white margins).
    pixels = covered.load()
    assert all(any(pixels[x, y] == 0 for x in range(250)) for y in range(122))
    assert all(any(pixels[x, y] == 0 for y in range(122)) for x in range(250))
    # The caption is at the portrait view's bottom: the glass's left edge (the view's y 214 ..
    # 237 is glass x 35 .. 12), and the contained picture's white margins left the rest.
    caption = captioned.crop((12, 0, 36, 122)).convert("L")
    assert caption.getextrema() == (0, 255)
