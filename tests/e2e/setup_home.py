"""A private home for vornhale-setup's end-to-end tests: the two programs
installed side by side, a recording target, and the environment of a
session in that home."""

import os
import shutil
import subprocess
import tempfile
import time

from harness import BIN, E2E, RECORDER, private_world, read_received

SETUP_BIN = os.path.join(os.path.dirname(BIN), "vornhale-setup")


class SetupTest(E2E):
    SHARED_SERVER = "bare"

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vornhale-setup-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)
        for b in (BIN, SETUP_BIN):
            shutil.copy(b, self.bin)
        self.home = os.path.join(self.root, "home with blanks")
        os.makedirs(self.home)
        self.config_dirs = os.path.join(self.root, "no system entries")
        self.env = private_world(self.x.env, self.root, home=self.home)
        self.env.update(PATH=self.bin + ":" + os.environ["PATH"], XDG_CONFIG_DIRS=self.config_dirs)
        self.target = self.write_target("target.sh")

    def write(self, path, text, mode=0o644):
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    def write_target(self, name, text=RECORDER, mode=0o755):
        return self.write(os.path.join(self.root, name), text, mode)

    def setup_cmd(self, *args, cwd=None, env=None, command="vornhale-setup"):
        return subprocess.run([command, *args], env=env or self.env, capture_output=True, text=True,
                              cwd=cwd or self.root, timeout=20)

    def add(self, *args):
        p = self.setup_cmd("add", *args)
        self.assertEqual(p.returncode, 0, p.stderr)
        return p

    def folder(self, name):
        return os.path.join(self.home, ".local/share/vornhale", name)

    def entry(self, name):
        return os.path.join(self.home, ".config/autostart", "vornhale-%s.desktop" % name)

    def received(self):
        """The recorder's launches, whole records only."""
        return read_received(os.path.join(self.root, "received"))

    def wait_received(self, count, timeout=15):
        end = time.monotonic() + timeout
        while time.monotonic() < end and len(self.received()) < count:
            time.sleep(0.05)
        return self.received()

    def args_of(self, record):
        return [line[5:-1] for line in record if line.startswith("arg=")]

    def tree(self):
        """Everything in the home, links unfollowed, for "nothing changed"."""
        return sorted((d, sorted(ds), sorted(fs)) for d, ds, fs in os.walk(self.home))
