"""The name, icon and version record the desktop knows the program by."""

import os
import pathlib
import re
import subprocess
import tempfile
import unittest

from harness import BIN, E2E, XServer
from identity import read_identity, read_xpm


class Identity(E2E):
    def test_window_carries_the_title_and_the_clock_icon(self):
        with XServer() as x:
            inst = self.install("[Timer]\nDelay=0\n")
            run = self.start(x, inst)
            wid = run.window()
            self.assertIn('"Vornhale"', x.xprop("-id", str(wid), "_NET_WM_NAME"))
            self.assertIn('"Vornhale"', x.xprop("-id", str(wid), "WM_NAME"))
            raw = x.xprop("-id", str(wid), "-notype", "32c", "_NET_WM_ICON")
            values = [int(v) for v in re.findall(r"\d+", raw.split("=", 1)[1])]
            w, h, pixels = read_xpm()
            self.assertEqual(values[:2], [32, 32])
            self.assertEqual((w, h), (32, 32))
            self.assertEqual(values[2:], pixels)
            colours = set(pixels)
            for c in (0xFFA0A0A0, 0xFF000000, 0xFFE00000):  # dial, hands and marks, second hand
                self.assertIn(c, colours)
            self.assertLessEqual(len(colours), 16)
            self.assertIn("icon", x.xprop("-id", str(wid), "WM_HINTS"))
            x.send_close(wid)
            self.assertEqual(run.wait(), 0)

    def test_version_record_in_the_executable_equals_the_data_file(self):
        ident, fixed, strings = read_identity()
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "record")
            subprocess.run(["objcopy", "-O", "binary", "--only-section=.vornhale.version", BIN, out], check=True)
            fields = [f for f in pathlib.Path(out).read_bytes().decode("utf-8").split("\0") if f]
        lang, cp = int(ident["Language"], 16), int(ident["CodePage"])
        expected = [f"FixedFileVersion={ident['Version']}", f"FixedProductVersion={ident['Version']}"]
        expected += [f"{k}={v}" for k, v in fixed.items()]
        expected += [f"StringTable={lang:04X}{cp:04X}"]
        expected += [f"{k}={v}" for k, v in strings]
        expected += [f"Translation=0x{lang:04X} 0x{cp:04X}"]
        self.assertEqual(fields, expected)
        self.assertIn("StringTable=081604E4", fields)
        self.assertIn("Comments=Vornhale, arranque temporizado.", fields)
        # Read-only data, loaded with the program (and kept by the linker
        # though no code reads it: R).
        sections = subprocess.run(["readelf", "-S", "-W", BIN], capture_output=True, text=True).stdout
        line = next(l for l in sections.splitlines() if ".vornhale.version" in l)
        self.assertRegex(line, r"\sAR?\s")


if __name__ == "__main__":
    unittest.main()
