"""Type stubs of epd213: a 2.13-inch 122 x 250 black/white e-paper panel, from Python."""

import os
from typing import IO, Any, Literal, Optional, Protocol, Tuple, Union, overload

import numpy
import numpy.typing
from PIL.Image import Image

#: A colour's name, or as PIL's mode "1" has it: 0 and False black, 1, 255 and True white.
Color = Union[Literal["black", "white", "red", 0, 1, 255], bool]
ColorName = Literal["black", "white", "red"]
Fill = Union[Literal["outline", "solid"], bool]
Rect = Tuple[int, int, int, int]
class _PilImage(Protocol):
    """A PIL image, told by its shape (PIL itself may come without type stubs)."""

    @property
    def mode(self) -> str: ...
    @property
    def size(self) -> Tuple[int, int]: ...

#: A Canvas, a Bitmap, a PIL image, a numpy array (uint8 or bool), a bytes-like object of 3904
#: bytes (250 x 122 packed as PIL's mode "1"), or a PNG or JPEG file: its bytes, its path or a
#: file object open for reading bytes.
Picture = Union[
    "Canvas",
    "Bitmap",
    _PilImage,
    numpy.typing.NDArray[Union[numpy.uint8, numpy.bool_]],
    bytes,
    bytearray,
    memoryview,
    str,
    "os.PathLike[str]",
    IO[bytes],
]
AnyFont = Union["TextFont", "Font"]
FitName = Literal["contain", "cover", "none"]

BACKEND: Literal["real lgpio", "simulated board"]
GLASS_WIDTH: int
GLASS_HEIGHT: int
__version__: str

class Error(Exception):
    code: str
    message: str
    def __init__(self, code: str, message: str) -> None: ...

class BoardError(Error): ...
class PanelError(Error): ...
class PictureError(Error): ...
class FontError(Error): ...

class Font:
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...

font8: Font
font12: Font
font16: Font
font20: Font
font24: Font
font40: Font

class Bitmap:
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    def pixel(self, x: int, y: int) -> ColorName: ...
    def to_image(self) -> Image: ...
    def __eq__(self, other: object) -> bool: ...

def load_picture(
    picture: Picture,
    fit: Union[FitName, Tuple[int, int], None] = "contain",
    dither: Literal["floyd_steinberg", "atkinson", "ordered", "threshold"] = "floyd_steinberg",
    threshold: int = 128,
    brightness: int = 0,
    contrast: int = 100,
    size: Optional[Tuple[int, int]] = None,
) -> Bitmap: ...

class TextFont:
    def __init__(self, builtin: Font) -> None: ...
    @staticmethod
    def load(path: Union[str, os.PathLike], size: int, face_index: int = 0) -> TextFont: ...
    @staticmethod
    def find(pattern: str, size: int) -> TextFont: ...
    def add_fallback(self, other: TextFont) -> None: ...
    def set_system_fallback(self, on: bool) -> None: ...
    def set_rendering(
        self, rendering: Literal["mono", "threshold", "dither"], threshold: int = 128
    ) -> None: ...
    @property
    def builtin(self) -> bool: ...
    @property
    def size(self) -> int: ...
    @property
    def ascent(self) -> int: ...
    @property
    def descent(self) -> int: ...
    @property
    def line_height(self) -> int: ...
    @property
    def family(self) -> str: ...
    @property
    def style(self) -> str: ...
    @property
    def file(self) -> str: ...
    @property
    def rendering(self) -> Literal["mono", "threshold", "dither"]: ...
    @property
    def threshold(self) -> int: ...

class TextMetrics:
    @property
    def advance(self) -> Rect: ...
    @property
    def ink(self) -> Rect: ...
    @property
    def ascent(self) -> int: ...
    @property
    def descent(self) -> int: ...
    @property
    def baseline(self) -> int: ...
    @property
    def lines(self) -> int: ...
    @property
    def missing(self) -> int: ...
    @property
    def fits(self) -> bool: ...

def measure_text(
    text: str,
    font: AnyFont,
    box: Optional[Rect] = None,
    *,
    anchor: Literal["baseline", "top_left"] = "baseline",
    align: Literal["left", "center", "right"] = "left",
    wrap: bool = False,
    line_spacing: int = 0,
    max_lines: int = 0,
) -> TextMetrics: ...

class PanelInfo:
    @property
    def id(self) -> str: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def size(self) -> Tuple[int, int]: ...
    @property
    def controller(self) -> str: ...
    @property
    def colors(self) -> Tuple[Color, ...]: ...
    @property
    def refreshes(self) -> Tuple[Literal["full", "fast", "partial"], ...]: ...
    @property
    def waveform_bytes(self) -> int: ...
    @property
    def recognise(self) -> str: ...
    @property
    def default(self) -> bool: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

def panels() -> list[PanelInfo]: ...

class Canvas:
    def __init__(
        self,
        rotation: Literal[0, 90, 180, 270] = 0,
        *,
        panel: Union[None, str, PanelInfo, Panel] = None,
    ) -> None: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def colors(self) -> Tuple[Color, ...]: ...
    rotation: Literal[0, 90, 180, 270]
    def clear(self, color: Color = "white") -> None: ...
    def set_pixel(self, x: int, y: int, color: Color = "black") -> None: ...
    def pixel(self, x: int, y: int) -> ColorName: ...
    def point(self, x: int, y: int, color: Color = "black", size: int = 1) -> None: ...
    def line(
        self,
        x0: int,
        y0: int,
        x1: int,
        y1: int,
        color: Color = "black",
        size: int = 1,
        style: Literal["solid", "dotted"] = "solid",
    ) -> None: ...
    def rectangle(
        self,
        rect: Rect,
        color: Color = "black",
        fill: Fill = "outline",
        size: int = 1,
    ) -> None: ...
    def circle(
        self,
        cx: int,
        cy: int,
        radius: int,
        color: Color = "black",
        fill: Fill = "outline",
        size: int = 1,
    ) -> None: ...
    @overload
    def text(
        self,
        x: int,
        y: int,
        text: str,
        font: Font,
        ink: Color = "black",
        background: Optional[Color] = None,
    ) -> None: ...
    @overload
    def text(
        self,
        x: int,
        y: int,
        text: str,
        font: TextFont,
        ink: Color = "black",
        background: None = None,
        *,
        anchor: Literal["baseline", "top_left"] = "top_left",
        align: Literal["left", "center", "right"] = "left",
        line_spacing: int = 0,
    ) -> TextMetrics: ...
    @overload
    def text(
        self,
        box: Rect,
        text: str,
        font: AnyFont,
        ink: Color = "black",
        *,
        align: Literal["left", "center", "right"] = "left",
        wrap: bool = False,
        line_spacing: int = 0,
        max_lines: int = 0,
    ) -> TextMetrics: ...
    @staticmethod
    def measure(text: str, font: Font) -> Tuple[int, int]: ...
    @overload
    def draw_text(
        self,
        x: int,
        y: int,
        text: str,
        font: AnyFont,
        *,
        anchor: Literal["baseline", "top_left"] = "baseline",
        align: Literal["left", "center", "right"] = "left",
        line_spacing: int = 0,
        ink: Color = "black",
    ) -> TextMetrics: ...
    @overload
    def draw_text(
        self,
        box: Rect,
        text: str,
        font: AnyFont,
        *,
        align: Literal["left", "center", "right"] = "left",
        wrap: bool = False,
        line_spacing: int = 0,
        max_lines: int = 0,
        ink: Color = "black",
    ) -> TextMetrics: ...
    def draw(
        self,
        x: int,
        y: int,
        picture: Picture,
        ink: Color = "black",
        paper: Optional[Color] = "white",
    ) -> None: ...
    def to_glass(self, rect: Rect) -> Rect: ...
    def to_image(self) -> Image: ...
    def copy(self) -> Canvas: ...
    def __copy__(self) -> Canvas: ...
    def __deepcopy__(self, memo: Any) -> Canvas: ...

class RefreshCounts:
    @property
    def partial_since_cleanup(self) -> int: ...
    @property
    def ms_since_cleanup(self) -> int: ...
    @property
    def full(self) -> int: ...
    @property
    def fast(self) -> int: ...
    @property
    def partial(self) -> int: ...
    @property
    def unchanged(self) -> int: ...
    @property
    def last_reason(
        self,
    ) -> Literal["none", "unchanged", "changed", "first", "count", "time", "area"]: ...
    @property
    def last_windows(self) -> int: ...
    @property
    def last_area(self) -> Rect: ...

class Panel:
    def __init__(
        self,
        *,
        gpiochip: int = -1,
        reset_pin: int = 17,
        dc_pin: int = 25,
        busy_pin: int = 24,
        spi_device: int = 0,
        spi_channel: int = 0,
        spi_hz: int = 8000000,
        busy_timeout_ms: int = 10000,
        full_every: int = 5,
        full_after_minutes: int = 0,
        full_share: float = 0.5,
        first_full: bool = True,
        cleanup: Literal["full", "fast"] = "full",
        max_windows: int = 4,
        rotation: Literal[0, 90, 180, 270] = 0,
        panel: Union[None, str, PanelInfo] = None,
        waveform: Optional[bytes] = None,
        x_offset: Optional[Literal[0, 8]] = None,
        vcom: Optional[int] = None,
    ) -> None: ...
    def refresh(
        self,
        picture: Picture,
        area: Optional[Rect] = None,
        mode: Optional[Literal["full", "fast", "partial"]] = None,
        fit: FitName = "contain",
    ) -> None: ...
    def show(self, picture: Picture, fit: FitName = "contain") -> None: ...
    def clear(self) -> None: ...
    def sleep(self) -> None: ...
    def close(self) -> None: ...
    @property
    def rotation(self) -> Literal[0, 90, 180, 270]: ...
    @property
    def closed(self) -> bool: ...
    @property
    def asleep(self) -> bool: ...
    @property
    def setup(self) -> Literal["none", "normal", "fast"]: ...
    @property
    def counts(self) -> RefreshCounts: ...
    @property
    def info(self) -> PanelInfo: ...
    @property
    def id(self) -> str: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def size(self) -> Tuple[int, int]: ...
    def canvas(self, rotation: Optional[Literal[0, 90, 180, 270]] = None) -> Canvas: ...
    @staticmethod
    def aligned(area: Rect) -> Rect: ...
    def __enter__(self) -> Panel: ...
    def __exit__(self, type: Any, value: Any, traceback: Any) -> bool: ...
