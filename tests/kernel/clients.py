"""The kernel door under real clients: Python's gpiod (libgpiod 1.6's module, uAPI v1, or 2's,
uAPI v2) and spidev modules, Python's own fd calls, and libgpiod's gpioget, gpioset and gpioinfo tools.

CTest runs this file with Debian's /usr/bin/python3 through `epd213-sim run`; each tool runs as
a child, which inherits the door and has a simulated board of its own.
"""

import errno
import fcntl
import os
import shutil
import struct
import subprocess
import time
import unittest

import gpiod
import spidev

GPIO_GET_CHIPINFO_IOCTL = 0x8044B401


def chip_info(fd):
    buf = bytearray(68)
    fcntl.ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, buf)
    return buf[:32].rstrip(b"\0").decode(), struct.unpack_from("I", buf, 64)[0]


class PythonFds(unittest.TestCase):
    def test_os_dup_of_a_chip_fd(self):
        # os.dup makes its copy with fcntl(F_DUPFD_CLOEXEC).
        fd = os.open("/dev/gpiochip0", os.O_RDWR)
        copy = os.dup(fd)
        os.close(fd)
        try:
            self.assertFalse(os.get_inheritable(copy))
            self.assertEqual(chip_info(copy), ("gpiochip0", 58))
        finally:
            os.close(copy)

    def test_os_dup2_onto_itself(self):
        fd = os.open("/dev/gpiochip0", os.O_RDWR)
        try:
            self.assertEqual(os.dup2(fd, fd), fd)
            self.assertEqual(chip_info(fd), ("gpiochip0", 58))
        finally:
            os.close(fd)


V1 = hasattr(gpiod, "LINE_REQ_DIR_IN")  # libgpiod 1.6's module (Debian 12); 2.x otherwise


@unittest.skipUnless(V1, "libgpiod 2's module: PythonGpiod2 checks it")
class PythonGpiod(unittest.TestCase):
    def setUp(self):
        self.chip = gpiod.Chip("gpiochip0")

    def tearDown(self):
        self.chip.close()

    def test_input_active_low_and_bias(self):
        cases = [
            (0, 0),
            (gpiod.LINE_REQ_FLAG_ACTIVE_LOW, 1),
            (gpiod.LINE_REQ_FLAG_BIAS_PULL_UP, 1),
            (gpiod.LINE_REQ_FLAG_BIAS_PULL_UP | gpiod.LINE_REQ_FLAG_ACTIVE_LOW, 0),
        ]
        for flags, want in cases:
            with self.subTest(flags=flags):
                line = self.chip.get_line(5)
                line.request(consumer="epd", type=gpiod.LINE_REQ_DIR_IN, flags=flags)
                try:
                    self.assertEqual(line.get_value(), want)
                finally:
                    line.release()

    def test_output_active_low(self):
        line = self.chip.get_line(20)
        line.request(consumer="epd-out", type=gpiod.LINE_REQ_DIR_OUT,
                     flags=gpiod.LINE_REQ_FLAG_ACTIVE_LOW, default_vals=[1])
        try:
            self.assertEqual(line.get_value(), 1)
            line.set_value(0)
            self.assertEqual(line.get_value(), 0)
            info = self.chip.get_line(20)
            info.update()
            self.assertTrue(info.is_used())
            self.assertEqual(info.consumer(), "epd-out")
            self.assertEqual(info.direction(), gpiod.Line.DIRECTION_OUTPUT)
            self.assertEqual(info.active_state(), gpiod.Line.ACTIVE_LOW)
        finally:
            line.release()

    def test_a_line_twice_in_one_request_is_busy(self):
        with self.assertRaises(OSError) as caught:
            self.chip.get_lines([5, 6, 5]).request(consumer="x", type=gpiod.LINE_REQ_DIR_IN)
        self.assertEqual(caught.exception.errno, errno.EBUSY)
        lines = self.chip.get_lines([5, 6])
        lines.request(consumer="x", type=gpiod.LINE_REQ_DIR_IN)  # none of them left held
        lines.release()

    def test_setting_an_input_is_refused(self):
        line = self.chip.get_line(5)
        line.request(consumer="x", type=gpiod.LINE_REQ_DIR_IN)
        try:
            with self.assertRaises(OSError) as caught:
                line.set_value(1)
            self.assertEqual(caught.exception.errno, errno.EPERM)
        finally:
            line.release()


@unittest.skipUnless(V1, "libgpiod 1.6's module")
class PythonLineEvents(unittest.TestCase):
    """The busy line's edges as events, waited for on the virtual clock."""

    def test_busy_edges_of_a_software_reset(self):
        chip = gpiod.Chip("gpiochip0")
        spi = spidev.SpiDev()
        spi.open(0, 0)
        control = chip.get_lines([17, 25])
        control.request(consumer="drv", type=gpiod.LINE_REQ_DIR_OUT, default_vals=[1, 0])
        time.sleep(0.1)  # whatever the panel was doing is over
        busy = chip.get_line(24)
        busy.request(consumer="mon", type=gpiod.LINE_REQ_EV_BOTH_EDGES)
        try:
            self.assertFalse(busy.event_wait(nsec=1_000_000))
            spi.writebytes([0x12])  # the controller's software reset: busy for 2 ms
            self.assertTrue(busy.event_wait(sec=1))
            rise = busy.event_read()
            self.assertTrue(busy.event_wait(sec=1))
            fall = busy.event_read()
            self.assertEqual((rise.type, fall.type),
                             (gpiod.LineEvent.RISING_EDGE, gpiod.LineEvent.FALLING_EDGE))
            ns = (fall.sec - rise.sec) * 1_000_000_000 + fall.nsec - rise.nsec
            self.assertEqual(ns, 2_000_000)
            self.assertFalse(busy.event_wait(nsec=10_000_000))
        finally:
            busy.release()
            control.release()
            spi.close()
            chip.close()


@unittest.skipIf(V1, "libgpiod 1.6's module: PythonGpiod checks it")
class PythonGpiod2(unittest.TestCase):
    """The same rules through libgpiod 2's module (Debian 13, current Raspberry Pi OS)."""

    def request(self, offset, **settings):
        from gpiod.line import Direction  # pylint: disable=import-outside-toplevel

        settings.setdefault("direction", Direction.INPUT)
        return gpiod.request_lines("/dev/gpiochip0", consumer=settings.pop("consumer", "epd"),
                                   config={offset: gpiod.LineSettings(**settings)})

    def test_input_active_low_and_bias(self):
        from gpiod.line import Bias, Value  # pylint: disable=import-outside-toplevel

        cases = [
            ({}, Value.INACTIVE),
            ({"active_low": True}, Value.ACTIVE),
            ({"bias": Bias.PULL_UP}, Value.ACTIVE),
            ({"bias": Bias.PULL_UP, "active_low": True}, Value.INACTIVE),
        ]
        for settings, want in cases:
            with self.subTest(settings=settings):
                with self.request(5, **settings) as req:
                    self.assertEqual(req.get_value(5), want)

    def test_output_active_low(self):
        from gpiod.line import Direction, Value  # pylint: disable=import-outside-toplevel

        with self.request(20, consumer="epd-out", direction=Direction.OUTPUT, active_low=True,
                          output_value=Value.ACTIVE) as req:
            self.assertEqual(req.get_value(20), Value.ACTIVE)
            req.set_value(20, Value.INACTIVE)
            self.assertEqual(req.get_value(20), Value.INACTIVE)
            with gpiod.Chip("/dev/gpiochip0") as chip:
                info = chip.get_line_info(20)
            self.assertTrue(info.used)
            self.assertEqual(info.consumer, "epd-out")
            self.assertEqual(info.direction, Direction.OUTPUT)
            self.assertTrue(info.active_low)

    def test_a_held_line_is_busy(self):
        with self.request(6):
            with self.assertRaises(OSError) as caught:
                self.request(6).release()
            self.assertEqual(caught.exception.errno, errno.EBUSY)
        self.request(6).release()  # free again once released

    def test_setting_an_input_is_refused(self):
        from gpiod.line import Value  # pylint: disable=import-outside-toplevel

        with self.request(5) as req:
            with self.assertRaises(OSError) as caught:
                req.set_value(5, Value.ACTIVE)
            self.assertEqual(caught.exception.errno, errno.EPERM)


class PythonChipScan(unittest.TestCase):
    """The scans of /dev that find the chips: os.listdir and os.scandir, libgpiod 1.6's
    ChipIter, libgpiod 2's is_gpiochip_device over a listing."""

    def test_dev_lists_the_nodes(self):
        nodes = ["gpiochip0", "gpiochip1", "spidev0.0", "spidev0.1"]
        self.assertEqual(sorted(n for n in os.listdir("/dev") if n.startswith(("gpio", "spi"))),
                         nodes)
        with os.scandir("/dev") as entries:
            found = sorted(e.name for e in entries
                           if e.name.startswith(("gpio", "spi")) and not e.is_dir())
        self.assertEqual(found, nodes)

    def test_chips_found_by_the_module(self):
        if V1:
            chips = [(c.name(), c.label(), c.num_lines()) for c in gpiod.ChipIter()]
        else:
            chips = []
            for name in sorted(os.listdir("/dev")):
                if gpiod.is_gpiochip_device("/dev/" + name):
                    with gpiod.Chip("/dev/" + name) as chip:
                        info = chip.get_info()
                        chips.append((info.name, info.label, info.num_lines))
        self.assertEqual(chips, [("gpiochip0", "pinctrl-bcm2711", 58),
                                 ("gpiochip1", "raspberrypi-exp-gpio", 8)])


class PythonSpidev(unittest.TestCase):
    def setUp(self):
        self.spi = spidev.SpiDev()
        self.spi.open(0, 1)

    def tearDown(self):
        self.spi.close()

    def test_defaults(self):
        self.assertEqual((self.spi.max_speed_hz, self.spi.mode, self.spi.bits_per_word),
                         (125_000_000, 0, 8))
        self.assertFalse(self.spi.lsbfirst)

    def test_settings_refused(self):
        for name, value in (("max_speed_hz", 0), ("lsbfirst", True)):
            with self.subTest(name=name):
                with self.assertRaises(OSError) as caught:
                    setattr(self.spi, name, value)
                self.assertEqual(caught.exception.errno, errno.EINVAL)
        self.assertEqual(self.spi.max_speed_hz, 125_000_000)
        self.assertFalse(self.spi.lsbfirst)
        self.spi.mode = 3
        self.assertEqual(self.spi.mode, 3)

    def test_transfers(self):
        self.assertEqual(self.spi.xfer2([1, 2, 3]), [0, 0, 0])
        self.assertEqual(self.spi.xfer([1, 2, 3]), [0, 0, 0])
        self.assertEqual(self.spi.readbytes(3), [0, 0, 0])
        self.spi.writebytes([0x55] * 4096)
        # writebytes2 cuts what is longer than spidev's buffer, as the module reads its size.
        self.spi.writebytes2(bytes(4097))


def tools_version():
    """1 or 2 for libgpiod's tools, None where they are not installed."""
    if not shutil.which("gpioget"):
        return None
    run = subprocess.run(["gpioget", "--version"], capture_output=True, text=True, check=False)
    return 2 if "v2." in run.stdout else 1


# The tools of libgpiod 1.6 (Debian 12); gpiod_tools.sh runs 1.6's and 2.x's as a test of its own.
@unittest.skipUnless(tools_version() == 1, "libgpiod 1.6's tools are not installed")
class GpiodTools(unittest.TestCase):
    def run_tool(self, *args):
        return subprocess.run(args, capture_output=True, text=True, check=False)

    def test_gpioget(self):
        cases = [
            ([], "0"),
            (["-l"], "1"),
            (["-B", "pull-up"], "1"),
            (["-l", "-B", "pull-up"], "0"),
            (["-B", "pull-down"], "0"),
        ]
        for options, want in cases:
            with self.subTest(options=options):
                run = self.run_tool("gpioget", *options, "gpiochip0", "5")
                self.assertEqual((run.returncode, run.stdout.strip()), (0, want), run.stderr)
        run = self.run_tool("gpioget", "gpiochip0", "57", "5")
        self.assertEqual((run.returncode, run.stdout.strip()), (0, "0 0"), run.stderr)

    def test_gpioget_refusals(self):
        for offsets, message in ((["5", "5"], "Device or resource busy"),
                                 (["58"], "Invalid argument")):
            with self.subTest(offsets=offsets):
                run = self.run_tool("gpioget", "gpiochip0", *offsets)
                self.assertEqual(run.returncode, 1)
                self.assertIn(message, run.stderr)

    def test_gpioset(self):
        for options in ([], ["-l"], ["-D", "open-drain"], ["-B", "pull-up"]):
            with self.subTest(options=options):
                run = self.run_tool("gpioset", *options, "gpiochip0", "20=1", "21=0")
                self.assertEqual(run.returncode, 0, run.stderr)
        run = self.run_tool("gpioset", "-D", "open-drain", "-D", "open-source", "gpiochip0", "20=1")
        self.assertNotEqual(run.returncode, 0)

    def test_gpioinfo(self):
        run = self.run_tool("gpioinfo", "gpiochip0")
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stdout.splitlines()
        self.assertEqual(lines[0], "gpiochip0 - 58 lines:")
        self.assertEqual(len(lines), 59)
        self.assertEqual(lines[58].split()[-3:], ["unused", "input", "active-high"])


if __name__ == "__main__":
    unittest.main()
