#!/usr/bin/python3
"""A dashboard renderer that knows nothing of the panel: every few seconds it draws a picture
with PIL and puts it in place with a rename, so that a reader never sees half a file. Run
`epd213 watch` on the same file in another process and the panel follows (run.sh does both).

    /usr/bin/python3 examples/two_processes/producer.py FILE [--updates N] [--every SECONDS]
"""
import argparse
import os
import time

from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT = 250, 122  # the panel's glass, landscape


def font(size):
    try:
        return ImageFont.truetype("DejaVuSans-Bold.ttf", size)
    except OSError:
        return ImageFont.load_default()


def frame(update, updates):
    image = Image.new("1", (WIDTH, HEIGHT), 1)
    draw = ImageDraw.Draw(image)
    draw.rectangle([0, 0, WIDTH - 1, HEIGHT - 1], outline=0, width=2)
    draw.text((10, 8), "Dashboard", font=font(24), fill=0)
    draw.line([10, 40, WIDTH - 11, 40], fill=0, width=2)
    # Only this corner changes from one update to the next: the panel refreshes it partially.
    draw.text((10, 50), time.strftime("%H:%M:%S"), font=font(36), fill=0)
    draw.text((10, 96), f"update {update} of {updates}", font=font(14), fill=0)
    return image


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file", help="the picture to write (PNG)")
    parser.add_argument("--updates", type=int, default=10, help="pictures to write (default 10)")
    parser.add_argument("--every", type=float, default=5.0,
                        help="seconds between them (default 5)")
    args = parser.parse_args()
    new = os.path.join(os.path.dirname(args.file) or ".", "." + os.path.basename(args.file) + ".new")
    for update in range(1, args.updates + 1):
        if update > 1:
            time.sleep(args.every)
        frame(update, args.updates).save(new, "PNG")
        os.replace(new, args.file)  # the watcher sees the finished picture arrive at once


if __name__ == "__main__":
    main()
