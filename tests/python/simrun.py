"""Runs Python code in an interpreter of its own on the simulated panel and reads the run's files.

Each run is a process of its own: the simulated board takes its set-up (EPD213_SIM_*) from the
environment when the program first touches it, and writes its files until the program ends.
"""

import dataclasses
import os
import pathlib
import signal
import subprocess
import sys
import textwrap

from PIL import Image


@dataclasses.dataclass
class Run:
    status: int
    out: str
    err: str
    dir: pathlib.Path  # EPD213_SIM_OUT
    vcd: pathlib.Path  # EPD213_SIM_VCD

    def glass(self):
        """The glass after each refresh, 1:1 in black and white (raw/), as PIL images of mode "1"."""
        return [Image.open(p).convert("1") for p in sorted((self.dir / "raw").glob("*.png"))]

    def events(self):
        """The timeline's events: (virtual seconds, event, the rest of the line)."""
        events = []
        for line in (self.dir / "timeline.txt").read_text().splitlines():
            if line.startswith("#"):
                continue
            t, what, *rest = line.split(" ", 2) + [""]
            events.append((float(t), what, rest[0]))
        return events

    def modes(self):
        """The waveform of each refresh: "full", "fast" or "partial"."""
        modes = []
        for _, what, rest in self.events():
            if what == "refresh":
                fields = dict(f.split("=", 1) for f in rest.split() if "=" in f)
                modes.append(fields["waveform"])
        return modes

    def commands(self):
        """The panel's commands on the wire: (command, [data bytes], reset pulse after it)."""
        level = {}
        commands = []
        bits = value = 0
        with open(self.vcd) as trace:
            for line in trace:
                if len(line) != 3 or line[0] not in "01":
                    continue
                v, wire = line[0], line[1]
                if level.get(wire) == v:
                    continue
                level[wire] = v
                if wire == "c" and v == "1":
                    bits = value = 0
                elif wire == "r" and v == "0" and commands:
                    commands[-1][2] = True
                elif wire == "k" and v == "1" and level.get("c") == "0":
                    value = value << 1 | (level.get("m") == "1")
                    bits += 1
                    if bits == 8:
                        if level.get("d") == "0":
                            commands.append([value, [], False])
                        elif commands:
                            commands[-1][1].append(value)
                        bits = value = 0
        return commands

    def asleep_at_end(self):
        """Deep sleep (0x10 0x01) was the last thing on the wire, with no reset pulse after it,
        and the controller model saw no driver error."""
        commands = self.commands()
        return (
            bool(commands)
            and commands[-1] == [0x10, [0x01], False]
            and " 0 driver errors" in self.err
        )


def _default_signals():
    # A shell starts a background job with Ctrl-C ignored, and Python installs no handler for a
    # signal it inherits ignored: each run starts with the signals' usual actions, wherever the
    # tests run from.
    for sig in (signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, signal.SIG_DFL)


def run(code, tmp_path, env=None, timeout=120, args=()):
    """Runs `code` (dedented) with the simulated board's files in tmp_path/run."""
    tmp_path = pathlib.Path(tmp_path)
    script = tmp_path / "script.py"
    script.write_text(textwrap.dedent(code))
    out, vcd = tmp_path / "run", tmp_path / "wire.vcd"
    environment = dict(os.environ, EPD213_SIM="1", EPD213_SIM_OUT=str(out), EPD213_SIM_VCD=str(vcd))
    environment.update(env or {})
    done = subprocess.run(
        [sys.executable, str(script), *args],
        cwd=tmp_path,
        env=environment,
        capture_output=True,
        text=True,
        timeout=timeout,
        preexec_fn=_default_signals,
    )
    return Run(done.returncode, done.stdout, done.stderr, out, vcd)
