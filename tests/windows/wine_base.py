"""What the tests of a Windows build under wine share: where the build
and its helpers are, a private X server with a ready wine prefix for each
test class, and a folder holding the program, its settings and a batch file
that records how it was started."""

import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from harness import XServer  # noqa: E402

WINE = os.environ.get("WINE", "wine64")  # the build's own: 32- or 64-bit
BUILD = os.environ["VORNHALE_WIN_BUILD"]
EXE = os.path.join(BUILD, "Vornhale.exe")
HELPERS = os.path.join(BUILD, "tests", "windows")
STARTER = os.path.join(HELPERS, "starter.exe")

RECORDER = "@echo off\r\necho %* > \"%~dp0received.txt\"\r\n"


def private_fonts():
    """A fontconfig set-up of wine's own: the DejaVu faces the set-up installs,
    cached in a folder of its own. The system's caches are shared with
    everything else on the machine, and one written while a folder looked
    empty (seen on the CI machine: DejaVu's with no face) leaves wine with
    another family for every face the tests ask for."""
    global _FONTS
    if _FONTS is None:
        dejavu = next((root for root, _, files in os.walk("/usr/share/fonts") if "DejaVuSans.ttf" in files), None)
        if dejavu is None:
            raise unittest.SkipTest("DejaVu Sans is not installed (scripts/setup.sh installs it)")
        folder = tempfile.mkdtemp(prefix="vornhale-winefonts-")
        atexit.register(shutil.rmtree, folder, True)
        _FONTS = os.path.join(folder, "fonts.conf")
        with open(_FONTS, "w") as f:
            f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n<fontconfig>\n'
                    f"  <dir>{dejavu}</dir>\n  <cachedir>{folder}/cache</cachedir>\n"
                    "  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
                    "  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>\n"
                    "</fontconfig>\n")
    return _FONTS


_FONTS = None


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


class WineTest(unittest.TestCase):
    """One X server (with a window manager when WM) and the wine prefix
    made ready on it, for the whole class."""

    WM = False
    # A prefix of the class's own, for settings no other test may see.
    OWN_PREFIX = False

    @classmethod
    def setUpClass(cls):
        cls.x = XServer(wm=cls.WM).__enter__()
        cls.env = dict(cls.x.env)
        cls.env["FONTCONFIG_FILE"] = private_fonts()
        if cls.OWN_PREFIX:
            cls.env["WINEPREFIX"] = tempfile.mkdtemp(prefix="vornhale-wineprefix-")
        # The first start makes the wine prefix; do it outside any timing.
        subprocess.run([WINE, "wineboot", "-i"], env=cls.env, capture_output=True, timeout=300)
        # The console that runs a .bat target needs a console font; a prefix
        # made where none was chosen leaves its size 0, and wine's console
        # host then divides by it at every start.
        for name, kind, value in (("FaceName", "REG_SZ", "DejaVu Sans Mono"),
                                  ("FontFamily", "REG_DWORD", "0x36"),
                                  ("FontSize", "REG_DWORD", "0x00100008")):
            subprocess.run([WINE, "reg", "add", "HKCU\\Console", "/v", name, "/t", kind, "/d", value, "/f"],
                           env=cls.env, capture_output=True, timeout=120)
        # The form asks for the face a Windows machine has; this one has
        # DejaVu, and without a substitute wine falls back to whichever
        # family fontconfig lists first (on some machines a dingbats face).
        subprocess.run([WINE, "reg", "add", "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
                        "/v", "MS Sans Serif", "/t", "REG_SZ", "/d", "DejaVu Sans", "/f"],
                       env=cls.env, capture_output=True, timeout=120, check=True)

    @classmethod
    def tearDownClass(cls):
        subprocess.run([os.path.join(os.path.dirname(WINE), "wineserver"), "-k"], env=cls.env, capture_output=True)
        cls.x.__exit__(None, None, None)
        if cls.OWN_PREFIX:
            shutil.rmtree(cls.env["WINEPREFIX"], ignore_errors=True)

    def folder(self, ini):
        """A fresh folder with the program, ini as its settings and the
        recording batch file as its default target."""
        d = tempfile.mkdtemp(prefix="vornhale-wine-")
        self.addCleanup(shutil.rmtree, d, True)
        shutil.copy(EXE, d)
        with open(os.path.join(d, "DelayEXE.bat"), "w", newline="") as f:
            f.write(RECORDER)
        with open(os.path.join(d, "Vornhale.ini"), "w", newline="") as f:
            f.write(ini.replace("\n", "\r\n"))
        return d

    def received(self, d):
        """The parameters the batch file in d was started with, or None."""
        p = os.path.join(d, "received.txt")
        if not os.path.exists(p):
            return None
        with open(p, encoding="latin-1") as f:
            return f.read().strip()
