"""epd213: small e-paper panels on a Raspberry Pi, from Python (by default the 2.13-inch
122 x 250 black/white 213-ssd1680; epd213.panels() lists the others).

    import epd213

    canvas = epd213.Canvas()
    canvas.text(10, 8, "Hello!", epd213.font40)
    with epd213.Panel() as panel:          # the README's wiring
        panel.refresh(canvas)              # a full refresh; leaving the block: deep sleep

    with epd213.Panel(panel="154-ssd1681") as panel:   # or EPD213_PANEL=154-ssd1681
        canvas = panel.canvas()            # 200 x 200

Pictures are epd213.Canvas and epd213.Bitmap objects, PIL images of any mode, numpy arrays and
bytes-like objects, or PNG and JPEG files (a path, a file object or the bytes). Failures raise
epd213.Error (BoardError, PanelError, PictureError, FontError) with .code and .message; wrong
arguments raise TypeError or ValueError in one line.

The module drives the panel through the backend its build chose (BACKEND: "real lgpio" or
"simulated board"). With the environment variable EPD213_SIM=1 it runs on the simulated board
whatever the build: no hardware is touched, time is virtual, and the run's files (a picture of
the glass after every refresh, a timeline) go to the folder EPD213_SIM_OUT names (default
epd213-sim-out).
"""

import importlib.util as _util
import os as _os

from . import _arguments
from ._errors import BoardError, Error, FontError, PanelError, PictureError

# A build on the simulated board has the one module, which is it.
if _os.environ.get("EPD213_SIM", "") not in ("", "0") and _util.find_spec(__name__ + "._epd213_sim"):
    from . import _epd213_sim as _core
else:
    from . import _epd213 as _core

BACKEND = _core.BACKEND
__version__ = _core.__version__
GLASS_WIDTH = _core.GLASS_WIDTH
GLASS_HEIGHT = _core.GLASS_HEIGHT
Panel = _core.Panel
PanelInfo = _core.PanelInfo
panels = _core.panels
Canvas = _core.Canvas
Bitmap = _core.Bitmap
Font = _core.Font
RefreshCounts = _core.RefreshCounts
TextFont = _core.TextFont
TextMetrics = _core.TextMetrics
measure_text = _core.measure_text
load_picture = _core.load_picture
font8 = _core.font8
font12 = _core.font12
font16 = _core.font16
font20 = _core.font20
font24 = _core.font24
font40 = _core.font40

# Wrong arguments raise TypeError in one line; the classes print as epd213.Canvas and so on.
_classes = {
    "epd213." + _cls.__name__: _cls
    for _cls in (Panel, Canvas, Bitmap, Font, RefreshCounts, TextFont, TextMetrics)
}
for _cls in _classes.values():
    _arguments.plain_class(_cls, _classes)
measure_text = _arguments.plain(measure_text, "measure_text()", False, _classes)
load_picture = _arguments.plain(load_picture, "load_picture()", False, _classes)

__all__ = [
    "BACKEND",
    "GLASS_WIDTH",
    "GLASS_HEIGHT",
    "Panel",
    "PanelInfo",
    "panels",
    "Canvas",
    "Bitmap",
    "Font",
    "RefreshCounts",
    "TextFont",
    "TextMetrics",
    "measure_text",
    "load_picture",
    "font8",
    "font12",
    "font16",
    "font20",
    "font24",
    "font40",
    "Error",
    "BoardError",
    "PanelError",
    "PictureError",
    "FontError",
]
