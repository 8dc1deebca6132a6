#!/usr/bin/env python3
"""epd213 watch: the real time from renaming a new picture over the watched file to the line
watch prints once show() returned, which comes after the refresh started (on the simulated board
the refresh's own seconds are virtual, so this bounds the time to the refresh's start).

    python3 bench/watch_latency.py build/epd213 [ROUNDS]
"""
import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib


def png(width, height, black):
    """A 1-byte-a-pixel grey PNG, black where black(x, y)."""
    rows = b"".join(
        b"\0" + bytes(0 if black(x, y) else 255 for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


def main():
    tool = sys.argv[1] if len(sys.argv) > 1 else "build/epd213"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    work = tempfile.mkdtemp(prefix="watch-latency-")
    target = os.path.join(work, "picture.png")
    pictures = [png(250, 122, lambda x, y, k=k: 10 + 4 * (k % 40) <= x < 20 + 4 * (k % 40) and
                    30 <= y < 60) for k in range(rounds + 1)]
    with open(target, "wb") as f:
        f.write(pictures[0])
    out_path = os.path.join(work, "stdout.txt")
    env = dict(os.environ, EPD213_SIM_OUT=os.path.join(work, "run"))
    with open(out_path, "wb") as out:
        watch = subprocess.Popen([tool, "watch", target, "--dither", "threshold"], stdout=out,
                                 stderr=subprocess.DEVNULL, env=env)

    def lines():
        with open(out_path, "rb") as f:
            return f.read().count(b"\n")

    def wait_for(count):
        while lines() < count:
            if watch.poll() is not None:
                sys.exit("watch ended early")
            time.sleep(0.0002)
        return time.monotonic()

    wait_for(1)
    delays = []
    for k in range(1, rounds + 1):
        temporary = os.path.join(work, ".picture.png.new")
        with open(temporary, "wb") as f:
            f.write(pictures[k])
        start = time.monotonic()
        os.rename(temporary, target)
        delays.append((wait_for(k + 1) - start) * 1000)
    watch.terminate()
    status = watch.wait()
    delays.sort()
    print("rounds %d: rename to refresh done (ms): median %.2f, 90%% %.2f, max %.2f; exit %d" %
          (rounds, delays[len(delays) // 2], delays[int(len(delays) * 0.9)], delays[-1],
           status if status >= 0 else 128 - status))


if __name__ == "__main__":
    main()
