#!/usr/bin/python3
"""Draws a picture with PIL and shows it on the 2.13-inch panel, talking to its controller
directly: GPIO lines through libgpiod (Debian's python3-libgpiod: libgpiod 2's API on Debian 13
and Raspberry Pi OS Trixie, 1.6's on Debian 12 and Bookworm) and SPI through spidev
(python3-spidev), as a Python program on a Raspberry Pi would.

    /usr/bin/python3 examples/python/hello_panel.py [--chip N] [--reset 17] [--dc 25] [--busy 24]
                                                    [--updates N] [--every SECONDS]

Without a panel, run it on the simulated one: the pictures land in run/. Its sleeps are virtual
there, so `--updates 60 --every 60` (an hour of minute updates) takes seconds.

    ./build/epd213-sim run --out run -- /usr/bin/python3 examples/python/hello_panel.py

The controller (SSD1680 family) takes a command byte with the data/command line low, then its
data bytes with the line high; it raises BUSY while it works.
"""
import argparse
import sys
import time

import gpiod
import spidev
from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT = 250, 122  # the glass in landscape: gates across, sources down
RAM_BYTES = 16            # one RAM row: 128 sources, 8 to a byte (the last 6 not on the glass)
HEIGHT_GATES = WIDTH      # RAM row y drives gate y, the landscape column x = y
BUSY_LIMIT_S = 10.0


class Lines2:
    """Output lines starting low and pulled-up inputs of one chip, with libgpiod 2's API."""

    def __init__(self, path, outputs, inputs):
        from gpiod.line import Bias, Direction, Value
        self._values = (Value.INACTIVE, Value.ACTIVE)
        config = {line: gpiod.LineSettings(direction=Direction.OUTPUT,
                                           output_value=Value.INACTIVE) for line in outputs}
        config.update({line: gpiod.LineSettings(direction=Direction.INPUT, bias=Bias.PULL_UP)
                       for line in inputs})
        self._request = gpiod.request_lines(path, consumer="hello_panel", config=config)

    def set(self, line, level):
        self._request.set_value(line, self._values[level])

    def get(self, line):
        return int(self._request.get_value(line) == self._values[1])

    def release(self):
        self._request.release()


class Lines1:
    """The same with libgpiod 1.6's API."""

    def __init__(self, path, outputs, inputs):
        self._chip = gpiod.Chip(path)
        self._lines = {}
        for line in outputs:
            self._lines[line] = self._chip.get_line(line)
            self._lines[line].request(consumer="hello_panel", type=gpiod.LINE_REQ_DIR_OUT,
                                      default_vals=[0])
        for line in inputs:
            self._lines[line] = self._chip.get_line(line)
            self._lines[line].request(consumer="hello_panel", type=gpiod.LINE_REQ_DIR_IN,
                                      flags=gpiod.LINE_REQ_FLAG_BIAS_PULL_UP)

    def set(self, line, level):
        self._lines[line].set_value(level)

    def get(self, line):
        return self._lines[line].get_value()

    def release(self):
        for line in self._lines.values():
            line.release()
        self._chip.close()


# libgpiod 2 has a module-level request_lines; 1.6 requests through Chip and Line objects.
Lines = Lines2 if hasattr(gpiod, "request_lines") else Lines1


class Panel:
    def __init__(self, chip, reset, dc, busy):
        self.reset, self.dc, self.busy = reset, dc, busy
        self.lines = Lines(f"/dev/gpiochip{chip}", outputs=(reset, dc), inputs=(busy,))
        self.spi = spidev.SpiDev()
        self.spi.open(0, 0)
        self.spi.mode = 0
        self.spi.max_speed_hz = 8_000_000

    def command(self, opcode, data=b""):
        self.lines.set(self.dc, 0)
        self.spi.writebytes([opcode])
        if data:
            self.lines.set(self.dc, 1)
            self.spi.writebytes2(bytes(data))  # one chip-select period per 4096 bytes

    def wait_ready(self):
        start = time.monotonic()
        while self.lines.get(self.busy) == 1:
            if time.monotonic() - start > BUSY_LIMIT_S:
                raise RuntimeError("the panel stays busy: is it connected and powered?")
            time.sleep(0.005)

    def init(self):
        self.lines.set(self.reset, 0)  # hardware reset pulse
        time.sleep(0.01)
        self.lines.set(self.reset, 1)
        time.sleep(0.01)
        self.wait_ready()
        self.command(0x12)  # software reset
        self.wait_ready()
        self.command(0x01, [0xF9, 0x00, 0x00])  # 250 gates (249 + 1), default scan
        self.command(0x11, [0x03])  # data entry: X and Y count up, X first
        self.command(0x44, [0x00, RAM_BYTES - 1])  # X window, in bytes
        self.command(0x45, [0x00, 0x00, (HEIGHT_GATES - 1) & 0xFF, (HEIGHT_GATES - 1) >> 8])
        self.command(0x3C, [0x05])  # border white
        self.command(0x21, [0x00, 0x80])  # display update control
        self.command(0x18, [0x80])  # internal temperature sensor
        self.command(0x4E, [0x00])  # X counter
        self.command(0x4F, [0x00, 0x00])  # Y counter
        self.wait_ready()

    def show(self, picture):
        self.command(0x24, ram_bytes(picture))  # the black/white RAM
        self.command(0x22, [0xF7])  # clock, analog, temperature, waveform, display, off
        self.command(0x20)  # run it: a full refresh
        self.wait_ready()

    def sleep(self):
        self.command(0x10, [0x01])  # deep sleep, RAM kept
        time.sleep(0.1)
        self.spi.close()
        self.lines.release()


def ram_bytes(picture):
    """The black/white RAM for a 250 x 122 landscape picture: RAM row y is gate (column) y;
    bit 7 of RAM byte X is source 8X, and source s is landscape row 121 - s; a 1 is white."""
    pixels = picture.convert("1").load()
    out = bytearray()
    for gate in range(WIDTH):
        for x in range(RAM_BYTES):
            byte = 0
            for bit in range(8):
                source = 8 * x + bit
                if source >= HEIGHT or pixels[gate, HEIGHT - 1 - source]:
                    byte |= 0x80 >> bit
            out.append(byte)
    return bytes(out)


def picture():
    image = Image.new("1", (WIDTH, HEIGHT), 1)
    draw = ImageDraw.Draw(image)
    draw.rectangle([0, 0, WIDTH - 1, HEIGHT - 1], outline=0, width=2)
    try:
        font = ImageFont.truetype("DejaVuSans-Bold.ttf", 36)
    except OSError:
        font = ImageFont.load_default()
    draw.text((12, 10), "Hello,", font=font, fill=0)
    draw.text((12, 56), "Python!", font=font, fill=0)
    draw.ellipse([178, 36, 238, 96], outline=0, width=3)
    draw.arc([192, 50, 224, 84], 20, 160, fill=0, width=3)  # a smile
    draw.ellipse([196, 52, 202, 58], fill=0)
    draw.ellipse([214, 52, 220, 58], fill=0)
    return image


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--chip", type=int, default=0, help="N of /dev/gpiochipN (default 0)")
    parser.add_argument("--reset", type=int, default=17, help="GPIO of RST (default 17)")
    parser.add_argument("--dc", type=int, default=25, help="GPIO of DC (default 25)")
    parser.add_argument("--busy", type=int, default=24, help="GPIO of BUSY (default 24)")
    parser.add_argument("--updates", type=int, default=1,
                        help="show the picture this many times (default 1)")
    parser.add_argument("--every", type=float, default=60.0,
                        help="seconds between the updates (default 60)")
    args = parser.parse_args()
    if args.updates < 1 or not args.every >= 0:
        parser.error("--updates takes 1 or more, --every 0 seconds or more")
    try:
        panel = Panel(args.chip, args.reset, args.dc, args.busy)
    except OSError as e:
        print(f"hello_panel: cannot open the panel's GPIO lines or SPI: {e}", file=sys.stderr)
        return 2
    try:
        panel.init()
        for update in range(args.updates):
            if update > 0:
                time.sleep(args.every)
            panel.show(picture())
    except (OSError, RuntimeError) as e:
        print(f"hello_panel: {e}", file=sys.stderr)
        return 3
    finally:
        panel.sleep()
    print("hello_panel: the picture is on the panel")
    return 0


if __name__ == "__main__":
    sys.exit(main())
