"""SIGTERM while a panel is open: SystemExit(143), raised where the program is, so that ``with``
blocks and ``finally`` clauses run and the panel goes to deep sleep before the program ends.

Python leaves SIGTERM at its default action, which ends the program at once, mid-refresh. While
a Panel is open (and SIGTERM still has that default) this handler takes its place; the panel's
operations stop at their next safe point for it, as for Ctrl-C. The default comes back when the
last panel closes. Only the main thread may set handlers: a panel opened in another thread
leaves SIGTERM as it is.
"""

import signal
import threading

_panels = 0


def _on_sigterm(signum, frame):
    raise SystemExit(128 + signum)


def _main_thread() -> bool:
    return threading.current_thread() is threading.main_thread()


def opened() -> None:
    global _panels
    _panels += 1
    if _main_thread() and signal.getsignal(signal.SIGTERM) is signal.SIG_DFL:
        signal.signal(signal.SIGTERM, _on_sigterm)


def closed() -> None:
    global _panels
    _panels -= 1
    if _panels == 0 and _main_thread() and signal.getsignal(signal.SIGTERM) is _on_sigterm:
        signal.signal(signal.SIGTERM, signal.SIG_DFL)
