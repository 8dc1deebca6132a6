"""JPEG photos decoded, fitted into 250 x 122 and dithered (Floyd-Steinberg) in-process: the
Python module's load_picture against Pillow's Image.open + draft("L", size) + thumbnail(size) +
convert("1"), side by side in one run, at 1000 x 800 and 4000 x 3000; then the peak RSS of each
at 4000 x 3000, each side in a Python process of its own (getrusage).

    jpeg_pillow.py --make DIR | --time DIR | --rss PHOTO SIDE

as bench/jpeg_bench.sh runs it: each peak RSS in a process started by the shell, since a child
of a larger process starts with that process's RSS as its peak. The photos are made here with Pillow: gradients, smoothed noise
and rings, saved at quality 90 with 4:2:0 chroma as cameras do.
"""

import os
import resource
import statistics
import sys
import time

SIZE = (250, 122)


def photo(width, height, path):
    from PIL import Image, ImageDraw, ImageFilter

    red = Image.linear_gradient("L").resize((width, height))
    green = Image.radial_gradient("L").resize((width, height))
    blue = Image.effect_noise((width, height), 60).filter(ImageFilter.GaussianBlur(1.5))
    image = Image.merge("RGB", (red, green, blue))
    draw = ImageDraw.Draw(image)
    for i in range(40):
        x, y = (i * 7919) % width, (i * 104729) % height
        draw.ellipse((x, y, x + width // 8, y + height // 8), outline=(255 - i * 5, i * 6, 128),
                     width=max(1, width // 400))
    image.save(path, quality=90)


def pillow(path):
    from PIL import Image  # here, so that the other side's peak RSS is without Pillow

    image = Image.open(path)
    image.draft("L", SIZE)
    image.thumbnail(SIZE)
    return image.convert("1")


def ours(path):
    import epd213

    return epd213.load_picture(path, fit=SIZE, dither="floyd_steinberg")


def rounds(path, calls, count=9):
    """Median seconds a call of each side, the sides taking turns round by round."""
    times = {"epd213": [], "pillow": []}
    for _ in range(count):
        for name, call in (("epd213", ours), ("pillow", pillow)):
            start = time.perf_counter()
            for _ in range(calls):
                call(path)
            times[name].append((time.perf_counter() - start) / calls)
    return statistics.median(times["epd213"]), statistics.median(times["pillow"])


def main():
    mode, where = sys.argv[1], sys.argv[2]
    if mode == "--make":  # the photos, into the folder `where`
        for width, height in ((1000, 800), (4000, 3000)):
            photo(width, height, os.path.join(where, f"photo-{width}x{height}.jpg"))
    elif mode == "--time":
        for width, height, calls in ((1000, 800, 40), (4000, 3000, 4)):
            path = os.path.join(where, f"photo-{width}x{height}.jpg")
            ours(path)  # the module's import and first call out of the figures
            pillow(path)
            a, b = rounds(path, calls)
            print(f"jpeg_{width}x{height} ({os.path.getsize(path) // 1024} KiB): "
                  f"epd213 {a * 1e3:.2f} ms, pillow {b * 1e3:.2f} ms, "
                  f"epd213_over_pillow {a / b:.2f}")
    else:  # --rss SIDE: one picture of the photo at `where` (none for "python"), the peak RSS
        side = sys.argv[3]
        if side != "python":
            (ours if side == "epd213" else pillow)(where)
        print(f"{resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.1f}")


if __name__ == "__main__":
    main()
