"""One line in Python's words for a call with wrong arguments.

pybind11 answers a call whose arguments match none of a function's signatures with a TypeError
of many lines that lists every signature in its own notation. The package's callables go
through ``plain()``, which replaces that message with one line naming the first argument that
is wrong, what it must be and what it was given; every other exception passes unchanged.
"""

import functools
import re

_DUMP = re.compile(r"^(\w*)\(\): incompatible (?:function|constructor) arguments")
_SIGNATURE = re.compile(r"^\s*\d+\. (?:[\w.]+)?\((.*)\)(?: -> .*)?$")


def _split(params: str) -> list:
    """The parameters of a signature, split at its top-level commas."""
    parts, depth, start = [], 0, 0
    for i, ch in enumerate(params):
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append(params[start:i].strip())
            start = i + 1
    if params[start:].strip():
        parts.append(params[start:].strip())
    return parts


def _python_type(text: str) -> str:
    """A pybind11 type in Python's words: epd213._epd213.Font and epd213::Font are epd213.Font."""
    text = re.sub(r"epd213\._epd213(?:_sim)?\.", "epd213.", text)
    return text.replace("epd213::", "epd213.")


class _Param:
    def __init__(self, text: str):
        name, _, rest = text.partition(":")
        kind, _, default = rest.partition("=")
        self.name = name.strip()
        self.kind = _python_type(kind.strip())
        self.has_default = bool(default)

    def accepts(self, value, classes) -> bool:
        kind = self.kind
        if kind.startswith("Optional["):
            if value is None:
                return True
            kind = kind[len("Optional["):-1]
        if kind in ("object", ""):
            return True
        if kind == "bool":
            return isinstance(value, bool) or type(value).__name__ == "bool_"
        if kind == "int":
            return not isinstance(value, (bool, float)) and hasattr(value, "__index__")
        if kind == "float":
            return not isinstance(value, bool) and isinstance(value, (int, float))
        if kind == "str":
            return isinstance(value, str)
        cls = classes.get(kind)
        return cls is None or isinstance(value, cls)


def _described(value) -> str:
    text = repr(value)
    if len(text) > 40:
        text = text[:37] + "..."
    return f"{type(value).__name__} {text}"


def _article(kind: str) -> str:
    if kind.startswith("Optional["):
        return _article(kind[len("Optional["):-1]) + " or None"
    return ("an " if kind[:1] in "aeiou" else "a ") + kind


class _Signature:
    def __init__(self, params: list, is_method: bool):
        # self (arg0 for a property's setter); a constructor's signature has none
        if is_method and params and params[0].startswith(("self:", "arg0:")):
            params = params[1:]
        self.positional, self.keyword = [], []
        target = self.positional
        for text in params:
            if text == "*":
                target = self.keyword
                continue
            target.append(_Param(text))

    def problem(self, name: str, args: tuple, kwargs: dict, classes) -> tuple:
        """(how many arguments it matched, what is wrong) for a call of this signature."""
        every = self.positional + self.keyword
        if len(args) > len(self.positional):
            if not self.positional:
                given = ", ".join(repr(a) for a in args)
                return 0, (f"{name} takes keyword arguments only "
                           f"({', '.join(p.name + '=' for p in every)}), not {given}")
            names = ", ".join(p.name for p in self.positional)
            return 0, (f"{name} takes at most {len(self.positional)} positional arguments "
                       f"({names}), {len(args)} given")
        given = dict(zip((p.name for p in self.positional), args))
        by_name = {p.name: p for p in every}
        for key, value in kwargs.items():
            if key not in by_name:
                return 0, f"{name} has no argument {key}= (it takes {', '.join(by_name)})"
            if key in given:
                return 0, f"{name} got {key} twice, by position and as {key}="
            given[key] = value
        matched = 0
        for param in every:
            if param.name not in given:
                if not param.has_default:
                    return matched, f"{name} needs {param.name}"
                continue
            value = given[param.name]
            if not param.accepts(value, classes):
                return matched, (name, param, value)
            matched += 1
        return matched, None


def _one_line(message: str, name: str, args: tuple, kwargs: dict, is_method: bool, classes):
    lines = message.splitlines()
    problems = []
    for line in lines[1:]:
        match = _SIGNATURE.match(line)
        if not match:
            continue
        signature = _Signature(_split(match.group(1)), is_method)
        problems.append(signature.problem(name, args, kwargs, classes))
    problems = [p for p in problems if p[1] is not None]
    if not problems:
        return f"{name} does not take these arguments"
    best = max(p[0] for p in problems)
    problem = next(p[1] for p in problems if p[0] == best)
    if isinstance(problem, str):
        return problem
    _, param, value = problem
    # Overloads that take another type at the same place: "a Font or a TextFont".
    kinds = []
    for matched, other in problems:
        if matched == best and not isinstance(other, str) and other[1].name == param.name:
            if other[1].kind not in kinds:
                kinds.append(other[1].kind)
    what = " or ".join(_article(kind) for kind in kinds)
    subject = name if re.fullmatch(r"arg\d+", param.name) else f"{name}: {param.name}"
    return f"{subject} is {what}, not {_described(value)}"


def plain(function, name: str, is_method: bool, classes):
    """`function` with pybind11's message of wrong arguments in one line of Python's words."""

    @functools.wraps(function)
    def call(*args, **kwargs):
        try:
            return function(*args, **kwargs)
        except TypeError as error:
            message = str(error)
            if not _DUMP.match(message):
                raise
            rest = args[1:] if is_method else args
            line = _one_line(message, name, rest, kwargs, is_method, classes)
        raise TypeError(line) from None

    return call


def plain_class(cls, classes) -> None:
    """Every method, static method and property setter of the class `cls` made plain()."""
    qualname = cls.__name__
    for key, attr in list(vars(cls).items()):
        if key.startswith("__") and key not in ("__init__", "__enter__", "__exit__"):
            continue
        if isinstance(attr, staticmethod):
            name = f"{qualname}.{key}()"
            setattr(cls, key, staticmethod(plain(attr.__func__, name, False, classes)))
        elif isinstance(attr, property):
            if attr.fset is not None:
                setter = plain(attr.fset, f"{qualname}.{key}", True, classes)
                setattr(cls, key, property(attr.fget, setter, attr.fdel, attr.__doc__))
        elif callable(attr) and type(attr).__name__ == "instancemethod":
            name = f"{qualname}()" if key == "__init__" else f"{qualname}.{key}()"
            setattr(cls, key, plain(attr, name, True, classes))
    cls.__module__ = "epd213"
