"""How long panel.show(img) takes for a 250 x 122 PIL image when the glass shows it already: the
picture's conversion and the call, without a refresh. In the same run, a pure-Python loop that
packs the same image pixel by pixel into the panel's frame layout, as such scripts do.

    EPD213_SIM=1 EPD213_SIM_OUT= PYTHONPATH=build/python /usr/bin/python3 bench/python_show.py

(on the simulated board, no run files; the first show() makes the one full refresh). Prints
the median of several rounds per mode, beside PIL's own convert("1") of the same image for the
grey and colour modes (both Floyd-Steinberg), the same call without the package's argument
check, and the loop's time against show()'s.
"""

import statistics
import time

from PIL import Image, ImageDraw

import epd213


def picture(mode):
    image = Image.new("RGB", (250, 122), "white")
    draw = ImageDraw.Draw(image)
    draw.rectangle((5, 5, 120, 60), fill=(90, 90, 90))
    draw.ellipse((130, 10, 240, 110), outline="black", width=4)
    draw.text((10, 80), "21.5 C  12:34", fill="black")
    return image.convert(mode) if mode != "RGB" else image


def pack_in_python(image):
    """Per pixel in Python, as scripts for these panels commonly do it: each black pixel clears
    its bit in the panel's layout (gate x, source 121 - y; 16 bytes a gate row)."""
    frame = [0xFF] * (16 * 250)
    pixels = image.convert("1").load()
    width, height = image.size
    for y in range(height):
        for x in range(width):
            if pixels[x, y] == 0:
                source = 121 - y
                frame[x * 16 + source // 8] &= ~(0x80 >> (source % 8)) & 0xFF
    return bytes(frame)


def per_call(call, rounds=7, calls=200):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        for _ in range(calls):
            call()
        times.append((time.perf_counter() - start) / calls)
    return statistics.median(times)


def main():
    print(f"epd213 {epd213.__version__} on the {epd213.BACKEND}")
    with epd213.Panel() as panel:
        for mode in ["1", "L", "RGB"]:
            image = picture(mode)
            panel.show(image)  # the glass shows it from here on
            before = panel.counts.unchanged
            show = per_call(lambda: panel.show(image))
            assert panel.counts.unchanged - before == 7 * 200, "show() sent something"
            line = f"panel.show(img), mode {mode!r:5}: {show * 1e6:8.1f} us a call (nothing sent)"
            if mode != "1":
                pil = per_call(lambda: image.convert("1"))
                line += f"; PIL's convert('1') {pil * 1e6:8.1f} us: {show / pil:.2f}x"
            print(line)
        image = picture("1")
        show = per_call(lambda: panel.show(image))
        # What the one-line messages of wrong arguments cost a call that has none: the method
        # as the package exports it against the extension's own.
        bare = per_call(lambda: epd213.Panel.show.__wrapped__(panel, image))
        print(f"panel.show(img), mode '1', unwrapped: {bare * 1e6:8.1f} us a call "
              f"(the argument check adds {(show - bare) * 1e6:.2f} us)")
    loop = per_call(lambda: pack_in_python(image), rounds=5, calls=5)
    print(f"pure-Python packing loop, mode '1': {loop * 1e6:8.1f} us a call")
    print(f"the loop takes {loop / show:.0f} times as long as show() of the same image")


if __name__ == "__main__":
    main()
