"""What the README shows a newcomer, run as it is written: the first
command (build/vornhale, run in place, finds the demo settings the build put
beside it, shows the splash, starts the demo target after a few seconds, and
ends with 0; the package installs none of it), and the Params pitfall's
examples."""

import os
import pathlib
import subprocess
import tempfile
import time
import unittest

from harness import BIN, E2E, XServer, settings

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("VORNHALE_BUILD_DIR") or ROOT / "build")
DEMO_LINE = "vornhale demo target: started with 3 parameters: [first] [two words] [third]"


class FirstRun(E2E):
    def test_build_folder_run_shows_the_splash_then_the_demo(self):
        ini = pathlib.Path(BIN).resolve().parent / "Vornhale.ini"
        template = (ROOT / "res/demo/Vornhale.ini.in").read_text().replace("@PROJECT_SOURCE_DIR@", str(ROOT))
        self.assertTrue(ini.exists(), "the build put no Vornhale.ini beside the program")
        self.assertEqual(ini.read_text(), template,
                         "%s is not the demo's (delete it and configure again)" % ini)
        with XServer() as x:
            started = time.monotonic()
            # As the README says it: from the source folder, with the path.
            # (The leak checker's summary of its suppressions is not ours.)
            env = dict(x.env, LSAN_OPTIONS=os.environ.get("LSAN_OPTIONS", "") + ":print_suppressions=0")
            run = self.start(x, None, command=[BIN], cwd=ROOT, env=env)
            self.assertEqual(x.geometry(run.window())[2:4], (262, 223))
            # The demo target shares the terminal; its line ends the output.
            code = run.wait()
            elapsed = time.monotonic() - started
        self.assertEqual(code, 0, run.stderr)
        self.assertEqual(run.stderr, "")
        self.assertEqual(run.stdout.splitlines(), [DEMO_LINE])
        self.assertGreaterEqual(elapsed, 3, "the demo did not wait its 3 seconds")

    def test_package_installs_no_settings_and_no_demo(self):
        if os.environ.get("VORNHALE_SANITIZE") == "ON":
            self.skipTest("installing is the release build's business")
        with tempfile.TemporaryDirectory(prefix="vornhale-install-") as prefix:
            subprocess.run(["cmake", "--install", str(BUILD), "--prefix", prefix], check=True, capture_output=True)
            names = [f for _, _, files in os.walk(prefix) for f in files]
        self.assertIn("vornhale", names)
        self.assertFalse([n for n in names if n.lower().endswith(".ini") or "demo" in n], names)


class ReadmeParams(E2E):
    SHARED_SERVER = "wm"

    # The pitfall's examples: what the README says (its words, blanks
    # collapsed), the settings line in it, the arguments it names.
    EXAMPLES = [
        ('`Params="a b" "c d"` reaches the target as three arguments `a`, `b c`, `d`',
         'Params="a b" "c d"', ["a", "b c", "d"]),
        ("""Write `Params='"a b" "c d"'` to get the two arguments `a b`, `c d`""",
         """Params='"a b" "c d"'""", ["a b", "c d"]),
    ]

    def test_the_documented_params_examples(self):
        readme = (ROOT / "README.md").read_text()
        pitfalls = " ".join(readme[readme.index("### Pitfalls for Windows users"):].split())
        for said, line, args in self.EXAMPLES:
            with self.subTest(line=line):
                self.assertIn(said, pitfalls, "the README no longer says this")
                inst = self.install()
                inst.write("Vornhale.ini", settings(inst.recorder(), delay=1) + line + "\n")
                run = self.start(self.x, inst)
                self.assertEqual(run.wait(), 0)
                received = inst.wait_received()
                self.assertEqual(len(received), 1)
                self.assertEqual([l[len("arg=["):-1] for l in received[0] if l.startswith("arg=")], args)


if __name__ == "__main__":
    unittest.main()
