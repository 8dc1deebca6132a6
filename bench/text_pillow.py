"""Pillow drawing the frame of text_bench.cpp: the same strings, font files and sizes, wrapped
at words into the same boxes, on a mode "1" image (Pillow's non-anti-aliased text). Prints
"pillow_frame_ms" (mean after the first frame); with --first, "pillow_first_ms": the process's
first frame, from before ImageFont.truetype of its three fonts to the frame drawn (PIL imported
before). Run with Debian's python3 (python3-pil)."""
import sys
import time

from PIL import Image, ImageDraw, ImageFont

PARTS = [
    ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 18, (4, 0, 242, 22),
     "Wetter in Köln, Montag"),
    ("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 30, (4, 21, 242, 36), "21.5°C"),
    ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 10, (4, 57, 242, 65),
     "Heute zunächst sonnig, am Nachmittag Wolken aus Westen und einzelne Schauer. "
     "Wind aus Südwest mit 12 km/h, Böen bis 40 km/h. Morgen kühler, Höchstwerte um 17 Grad."),
]


def wrapped(draw, text, font, width):
    lines, line = [], ""
    for word in text.split(" "):
        trial = word if not line else line + " " + word
        if draw.textlength(trial, font=font) <= width or not line:
            line = trial
        else:
            lines.append(line)
            line = word
    lines.append(line)
    return lines


def main():
    first = sys.argv[1:] == ["--first"]
    frames = 300 if first or len(sys.argv) < 2 else int(sys.argv[1])
    start = time.perf_counter()
    fonts = [ImageFont.truetype(f, s) for f, s, _, _ in PARTS]
    image = Image.new("1", (250, 122), 1)
    draw = ImageDraw.Draw(image)

    def frame():
        draw.rectangle((0, 0, 249, 121), fill=1)
        for (_, _, (x, y, w, h), text), font in zip(PARTS, fonts):
            ascent, descent = font.getmetrics()
            step = ascent + descent
            for i, line in enumerate(wrapped(draw, text, font, w)):
                if (i + 1) * step > h and i > 0:
                    break
                draw.text((x, y + i * step), line, font=font, fill=0)

    frame()
    if first:
        print("pillow_first_ms %.3f" % ((time.perf_counter() - start) * 1000))
        return
    start = time.perf_counter()
    for _ in range(frames):
        frame()
    print("pillow_frame_ms %.4f" % ((time.perf_counter() - start) * 1000 / frames))


main()
