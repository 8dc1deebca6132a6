"""A title in a TrueType font and an icon, then a value redrawn five times with partial refreshes."""

import epd213
from PIL import Image, ImageDraw


def sun(size=44):
    """An icon drawn with PIL: any PIL image goes onto the canvas as it is."""
    icon = Image.new("1", (size, size), 1)
    draw = ImageDraw.Draw(icon)
    c = size // 2
    draw.ellipse((c - 9, c - 9, c + 9, c + 9), fill=0)
    for dx, dy in [(1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1)]:
        draw.line((c + 13 * dx, c + 13 * dy, c + 20 * dx, c + 20 * dy), fill=0, width=3)
    return icon


def temperature():
    """The CPU's temperature on a Raspberry Pi; elsewhere a made-up one."""
    try:
        with open("/sys/class/thermal/thermal_zone0/temp") as sensor:
            return int(sensor.read()) / 1000
    except (OSError, ValueError):
        return 21.5


title = epd213.TextFont.find("DejaVu Sans:bold", 24)  # or TextFont.load("some.ttf", 24)
digits = epd213.TextFont.find("DejaVu Sans", 36)

value = (10, 58, 180, 50)  # the value's box: only it is refreshed from here on
# The README's wiring; the panel EPD213_PANEL names (epd213.panels()), else the 2.13-inch
# 213-ssd1680. Leaving the block: deep sleep.
with epd213.Panel() as panel:
    canvas = panel.canvas()  # white, landscape: x 0..249 to the right, y 0..121 down by default
    canvas.rectangle((0, 0, panel.width, panel.height), size=2)
    canvas.draw_text(10, 34, "Greenhouse", title)  # (10, 34): the start of the baseline
    canvas.draw(panel.width - 54, 6, sun())
    panel.refresh(canvas)  # full
    quick = "partial" if "partial" in panel.info.refreshes else "full"
    for update in range(5):
        canvas.rectangle(value, color="white", fill="solid")
        canvas.draw_text(value, f"{temperature() + update / 10:.1f} °C", digits)
        panel.refresh(canvas, area=value, mode=quick)  # partial, about 0.4 s
