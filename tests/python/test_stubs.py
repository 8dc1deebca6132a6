"""The type stubs (epd213/__init__.pyi) name what the module has, with the same parameters, so
that editors complete and check calls."""

import ast
import pathlib
import re

import epd213

STUBS = ast.parse((pathlib.Path(epd213.__file__).parent / "__init__.pyi").read_text())
ALIASES = {"Color", "ColorName", "Fill", "FitName", "Rect", "Picture", "AnyFont", "_PilImage"}  # the stubs' own type names
PYTHON_CLASSES = {"Error", "BoardError", "PanelError", "PictureError", "FontError"}


def stub_parameters(function):
    args = function.args
    return [a.arg for a in args.posonlyargs + args.args + args.kwonlyargs if a.arg != "self"]


def runtime_signatures(obj):
    """The parameter lists of a pybind11 function, one per overload, from its docstring."""
    doc = obj.__doc__ or ""
    name = obj.__name__
    signatures = []
    for match in re.finditer(r"^(?:\d+\. )?" + re.escape(name) + r"\((.*)\) ->", doc, re.M):
        names = re.findall(r"(?:^|, )\*?(\w+):", match.group(1))
        signatures.append([n for n in names if n != "self"])
    return signatures


def top_level():
    names = {}
    for node in STUBS.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            names[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            names[node.target.id] = node
        elif isinstance(node, ast.Assign):
            names[node.targets[0].id] = node
    return names


def test_the_stubs_name_what_the_module_exports():
    assert set(top_level()) - ALIASES == set(epd213.__all__) | {"__version__"}


def test_classes_and_functions_have_the_same_members_and_parameters():
    for name, node in top_level().items():
        if name in PYTHON_CLASSES or name in ALIASES:
            continue
        runtime = getattr(epd213, name)
        if isinstance(node, ast.FunctionDef):
            assert [stub_parameters(node)] == runtime_signatures(runtime), name
        if not isinstance(node, ast.ClassDef):
            continue
        members = {}
        for item in node.body:
            if isinstance(item, ast.FunctionDef):
                members.setdefault(item.name, []).append(item)
            elif isinstance(item, ast.AnnAssign):
                members[item.target.id] = []
        public = {m for m in dir(runtime) if not m.startswith("_")}
        assert {m for m in members if not m.startswith("_")} == public, name
        for member, overloads in members.items():
            attribute = getattr(runtime, member)
            if member.startswith("_") or not callable(attribute) or isinstance(attribute, property):
                continue
            if all(any(isinstance(d, ast.Name) and d.id == "property" for d in f.decorator_list) for f in overloads):
                continue
            assert sorted(stub_parameters(f) for f in overloads) == sorted(runtime_signatures(attribute)), (
                f"{name}.{member}"
            )
    # The constructors' keywords.
    assert [stub_parameters(top_level()["Panel"].body[0])] == runtime_signatures(epd213.Panel.__init__)


GOOD = """
import io, pathlib
import numpy
import epd213
from PIL import Image
canvas = epd213.Canvas(rotation=90)
canvas.rectangle((0, 0, 5, 5), color=0, fill=True)
canvas.set_pixel(1, 1, 255)
metrics: epd213.TextMetrics = canvas.text(0, 0, "x", epd213.TextFont.find("DejaVu Sans", 12))
canvas.text(0, 0, "x", epd213.font12, ink=1, background=False)
for picture in (io.BytesIO(b""), pathlib.Path("x.png"), open("x.png", "rb"), b"", "x.png",
                numpy.zeros((122, 250), dtype=numpy.uint8), numpy.zeros((1, 1), dtype=bool),
                Image.new("1", (250, 122)), canvas):
    epd213.load_picture(picture)
"""

# Each line a mistake the stubs catch.
BAD = """
import numpy
import epd213
canvas = epd213.Canvas()
canvas.rectangle((0, 0, 5, 5), color=128)
canvas.rectangle((0, 0, 5, 5), fill="hatched")
epd213.load_picture(3.5)
epd213.load_picture(open("x.png"))
epd213.load_picture(numpy.zeros((122, 250)))
epd213.load_picture(None)
canvas.text(0, 0, "x", epd213.font12, background="grey")
canvas.text(0, 0, "x", "DejaVu Sans")
"""


def test_mypy_accepts_what_the_module_takes_and_catches_wrong_pictures_and_colours(tmp_path):
    import subprocess
    import sys

    (tmp_path / "good.py").write_text(GOOD)
    (tmp_path / "bad.py").write_text(BAD)
    # The module where it was built is found through MYPYPATH; an installed one (in a
    # site-packages folder, which mypy refuses in MYPYPATH) as Python finds it.
    where = pathlib.Path(epd213.__file__).parent.parent
    env = {"PATH": "/usr/bin:/bin"}
    if where.name not in ("site-packages", "dist-packages"):
        env["MYPYPATH"] = str(where)
    done = subprocess.run(
        [sys.executable, "-m", "mypy", "--ignore-missing-imports", "--no-error-summary",
         "--cache-dir", str(tmp_path / "cache"), "good.py", "bad.py"],
        cwd=tmp_path, capture_output=True, text=True, env=env,
    )
    assert done.returncode in (0, 1) and "error:" in done.stdout + done.stderr, done.stdout + done.stderr
    errors = [line for line in done.stdout.splitlines() if ": error:" in line]
    assert not [e for e in errors if not e.startswith("bad.py:")], done.stdout
    flagged = sorted({int(e.split(":")[1]) for e in errors})
    assert flagged == list(range(5, 13)), done.stdout
