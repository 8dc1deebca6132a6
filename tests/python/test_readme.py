"""The README's Python script is examples/from_python.py word for word, and it runs on the
simulated panel: a full refresh, then five partial ones of the value's box only."""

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
    assert blocks == [(SOURCE / "examples" / "from_python.py").read_text()]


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
