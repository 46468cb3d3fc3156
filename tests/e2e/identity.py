"""Reads res/identity.ini as the build does, for comparing with what the
build made of it."""

import configparser
import os
import pathlib
import re

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")


def read_identity():
    cp = configparser.ConfigParser(interpolation=None, comment_prefixes=(";",), delimiters=("=",))
    cp.optionxform = str
    cp.read(os.path.join(ROOT, "res", "identity.ini"), encoding="utf-8")
    ident = dict(cp["Identity"])
    expand = lambda v: re.sub(r"\$\{(\w+)\}", lambda m: ident[m.group(1)], v)
    return ident, dict(cp["Fixed"]), [(k, expand(v)) for k, v in cp["Strings"].items()]


def read_xpm(path=os.path.join(ROOT, "res", "MAINICON.xpm")):
    """Width, height and ARGB pixels of the icon's text image."""
    strings = re.findall(r'"([^"]*)"', pathlib.Path(path).read_text())
    w, h, ncolours, cpp = map(int, strings[0].split())
    table = {}
    for line in strings[1:1 + ncolours]:
        key, rest = line[:cpp], line[cpp:].split()
        value = rest[rest.index("c") + 1]
        table[key] = 0 if value == "None" else 0xFF000000 | int(value[1:], 16)
    rows = strings[1 + ncolours:1 + ncolours + h]
    return w, h, [table[row[i:i + cpp]] for row in rows for i in range(0, w * cpp, cpp)]
