"""The exceptions of epd213: every failure of the panel, the board or a picture."""


class Error(Exception):
    """A failure reported by the epd213 library.

    ``code`` is the name of the C++ ``epd213::Errc`` value (for example ``"gpiochip_denied"``),
    for programs that act on the cause; ``message`` (also ``str(error)``) is one sentence naming
    the cause and what to check.
    """

    def __init__(self, code: str, message: str) -> None:
        super().__init__(message)
        self.code = code
        self.message = message

    def __reduce__(self):
        return (type(self), (self.code, self.message))

    def __repr__(self) -> str:
        return f"{type(self).__name__}({self.code!r}, {self.message!r})"


class BoardError(Error):
    """The board could not be used: the GPIO chip, a panel line or SPI (open or transfer)."""


class PanelError(Error):
    """The panel failed: never ready, its busy line unreadable, no link, or interrupted."""


class PictureError(Error):
    """A picture could not be read: no such file, unreadable, not a PNG, damaged, too large."""


class FontError(Error):
    """A font could not be loaded: no such file or family, unreadable, not a font, damaged."""


# They are the package's: epd213.PanelError, also in tracebacks and pickles.
for _cls in (Error, BoardError, PanelError, PictureError, FontError):
    _cls.__module__ = "epd213"
