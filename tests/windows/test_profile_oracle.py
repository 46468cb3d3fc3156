"""Our settings reader against the Windows profile API, file by file.

Files are generated from a grammar with a fixed seed (sections, keys and
values with blanks, quotes, comments, ^Z, every line end, long names and
values near the 2047-character cut, bytes 0x80-0xFF, the byte-order marks),
read by our reader (tests/profile_dump, native) and by
GetPrivateProfileStringW under wine (profile_oracle.exe, one wine process
for all files), and compared. A disagreement is shown as a minimal file.

Wine is the oracle, except where Wine's own conformance tests mark it as
differing from Windows; those are not generated:
- NUL bytes in a file (Wine keeps reading past them, Windows does not);
- non-ASCII text in a UTF-8 file with a byte-order mark (Wine decodes it,
  Windows passes the bytes on as they are): such files are generated with
  ASCII text only.
Text from a UTF-16 file comes out of our reader as UTF-8; text from any
other file as its bytes, which are compared as Windows code page 1252 reads
them (what the oracle returns).
"""

import os
import random
import shutil
import subprocess
import tempfile
import unittest

WINE = os.environ.get("WINE", "wine64")  # the build's own: 32- or 64-bit
BUILD = os.environ["VORNHALE_WIN_BUILD"]
ORACLE = os.path.join(BUILD, "tests", "windows", "profile_oracle.exe")
DUMP = os.environ["PROFILE_DUMP"]
SEED = 20261215
COUNT = 3000

# Code page 1252 as Windows maps it; its five unassigned bytes map to the
# control characters of the same number.
CP1252 = {b: bytes([b]).decode("cp1252", errors="strict") if b not in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else chr(b)
          for b in range(256)}

BLANKS = [" ", "\t", "\x0b", "\x0c", "\x1a"]


class Grammar:
    """Random settings files of every shape the readers must agree on."""

    def __init__(self, rnd):
        self.r = rnd

    def blanks(self, most=3):
        r = self.r
        if r.random() < 0.03:
            return " " * r.randint(1020, 1100)  # padding past any name limit
        return "".join(r.choice(BLANKS) for _ in range(r.randint(0, most)))

    def name(self, kind):
        r = self.r
        base = r.choice({"section": ["Timer", "Timer", "timer", "TIMER", "Other", "Tim er", "Ti]mer", "Timerx"],
                         "key": ["Delay", "ApplicationEXE", "Params", "delay", "PARAMS", "Other", "Del ay",
                                 "Params2", ";Delay", "#Params"]}[kind])
        return self.blanks() + base + self.blanks()

    def text(self, utf16, ascii_only):
        r = self.r
        pieces = ["a", "b c", "=", ";", "[", "]", "\"", "'", "%PATH%", "$x", "\\", "/usr/bin/x", "-q"]
        if not ascii_only:
            pieces += ["\xe9", "\xa0", "\u2026", "\xff", "\u20ac", "\x81"] if not utf16 else ["\xe9", "\u20ac", "\u4e2d",
                                                                                "\u3000", "\u00a0", "\U0001f600"]
        s = "".join(r.choice(pieces) for _ in range(r.randint(0, 6)))
        roll = r.random()
        if roll < 0.04:
            s = "x" * r.randint(2040, 2060)  # about the cut
        elif roll < 0.08:
            s = r.choice("\"'") + "y" * r.randint(2040, 2060)
        return s

    def value(self, utf16, ascii_only):
        r = self.r
        s = self.text(utf16, ascii_only)
        roll = r.random()
        if roll < 0.25:
            q = r.choice("\"'")
            s = q + s + q
        elif roll < 0.3:
            s = r.choice(["\"", "'", "\"'", "''", "\"\"", "\" x '"])
        return self.blanks() + s + self.blanks()

    def line(self, utf16, ascii_only):
        r = self.r
        roll = r.random()
        if roll < 0.18:
            tail = r.choice(["]", "]", "] junk", "]]", "", "]x]"])
            return self.blanks() + "[" + self.name("section") + tail + self.blanks()
        if roll < 0.25:
            return self.blanks() + ";" + self.text(utf16, ascii_only)
        if roll < 0.3:
            return self.blanks()
        if roll < 0.36:
            return self.name("key")  # a bare name, no '='
        return self.name("key") + "=" + self.value(utf16, ascii_only)

    def file(self):
        r = self.r
        encoding = r.choices(["ansi", "utf16le", "utf16be", "utf8bom"], [70, 15, 5, 10])[0]
        utf16 = encoding.startswith("utf16")
        ascii_only = encoding == "utf8bom"
        lines = [self.line(utf16, ascii_only) for _ in range(r.randint(0, 12))]
        if r.random() < 0.6:  # most files have a section worth reading
            lines.insert(r.randint(0, len(lines)), "[Timer]")
        ends = [r.choice(["\n", "\r\n", "\r"]) for _ in lines]
        return encoding, lines, ends


def encode(encoding, lines, ends):
    text = "".join(l + e for l, e in zip(lines, ends))
    if encoding == "ansi":
        inverse = {v: k for k, v in CP1252.items()}
        return bytes(inverse[c] for c in text)
    if encoding == "utf8bom":
        return b"\xef\xbb\xbf" + text.encode("utf-8")
    if encoding == "utf16le":
        return b"\xff\xfe" + text.encode("utf-16-le")
    return b"\xfe\xff" + text.encode("utf-16-be")


def shown(encoding, lines, ends):
    """The file's text for a reader: runs of one character as <N x c>."""
    text = "".join(l + e for l, e in zip(lines, ends))
    out, i = [], 0
    while i < len(text):
        j = i
        while j < len(text) and text[j] == text[i]:
            j += 1
        c = repr(text[i])[1:-1]
        out.append(c * (j - i) if j - i < 8 else "<%d x %s>" % (j - i, c))
        i = j
    return "%s: %s" % (encoding, "".join(out))


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


class Differential(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vornhale-profiles-")
        cls.env = dict(os.environ, LC_ALL="C", WINEDEBUG="-all")
        subprocess.run([WINE, "wineboot", "-i"], env=cls.env, capture_output=True, timeout=300)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def readers(self, files):
        """Our answers and the oracle's, each a list of three strings (None:
        the default) per file."""
        paths = []
        for i, data in enumerate(files):
            p = os.path.join(self.dir, "f%05d.ini" % i)
            with open(p, "wb") as f:
                f.write(data)
            paths.append(p)
        ours_list, theirs_list = os.path.join(self.dir, "ours.txt"), os.path.join(self.dir, "theirs.txt")
        with open(ours_list, "w") as f:
            f.write("".join(p + "\n" for p in paths))
        with open(theirs_list, "w", encoding="utf-8") as f:
            f.write("".join(wine_path(p) + "\n" for p in paths))
        ours = subprocess.run([DUMP, ours_list], capture_output=True, text=True, check=True).stdout.splitlines()
        theirs = subprocess.run([WINE, ORACLE, wine_path(theirs_list)], env=self.env, capture_output=True,
                                text=True, timeout=300, check=True).stdout.splitlines()
        self.assertEqual((len(ours), len(theirs)), (len(files), len(files)))
        return ([self.decode(l, d) for l, d in zip(ours, files)],
                [self.decode(l, None) for l in theirs])

    @staticmethod
    def decode(line, data):
        """data: the file, for our bytes (None: the oracle's UTF-8)."""
        out = []
        for field in line.split("\t"):
            if field == "-":
                out.append(None)
                continue
            raw = bytes.fromhex(field)
            utf8 = data is None or data[:2] in (b"\xff\xfe", b"\xfe\xff")
            out.append(raw.decode("utf-8", errors="replace") if utf8 else "".join(CP1252[b] for b in raw))
        return out

    def minimal(self, encoding, lines, ends):
        """The smallest file, line by line, that still disagrees."""
        while True:
            candidates = [(lines[:i] + lines[i + 1:], ends[:i] + ends[i + 1:]) for i in range(len(lines))]
            if not candidates:
                return lines, ends
            ours, theirs = self.readers([encode(encoding, l, e) for l, e in candidates])
            for (l, e), a, b in zip(candidates, ours, theirs):
                if a != b:
                    lines, ends = l, e
                    break
            else:
                return lines, ends

    def test_generated_files_read_alike(self):
        rnd = random.Random(SEED)
        grammar = Grammar(rnd)
        shapes = [grammar.file() for _ in range(COUNT)]
        ours, theirs = self.readers([encode(*s) for s in shapes])
        differ = [i for i in range(COUNT) if ours[i] != theirs[i]]
        if differ:
            encoding, lines, ends = shapes[differ[0]]
            lines, ends = self.minimal(encoding, lines, ends)
            data = encode(encoding, lines, ends)
            o, t = self.readers([data])
            self.fail("%d of %d files read differently; a minimal one, %s\n"
                      "ours    (Delay, ApplicationEXE, Params): %r\nWindows (Delay, ApplicationEXE, Params): %r"
                      % (len(differ), COUNT, shown(encoding, lines, ends), [s and s[:80] for s in o[0]],
                         [s and s[:80] for s in t[0]]))


if __name__ == "__main__":
    unittest.main()
