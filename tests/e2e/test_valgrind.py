"""One full launch under valgrind's memcheck: no errors, no definite leaks."""

import os
import shutil
import subprocess
import unittest

from harness import E2E, XServer, settings

SUPPRESSIONS = os.path.join(os.path.dirname(__file__), "..", "valgrind.supp")


class Memcheck(E2E):
    @unittest.skipUnless(shutil.which("valgrind"), "valgrind is not installed")
    def test_full_launch_is_clean(self):
        with XServer(wm=False) as x:
            inst = self.install()
            target = inst.recorder()
            inst.write("Vornhale.ini", settings(target, params="a b"))
            p = subprocess.run(["valgrind", "--error-exitcode=99", "--leak-check=full",
                                "--errors-for-leak-kinds=definite", "--show-leak-kinds=definite", "-q",
                                "--suppressions=" + SUPPRESSIONS, "--num-callers=50",
                                inst.exe], env=x.env, capture_output=True, text=True, timeout=180)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(len(inst.wait_received()), 1)


if __name__ == "__main__":
    unittest.main()
