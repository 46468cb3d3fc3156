"""vornhale-setup at its bounds: a mount: path longer than a settings value
holds is refused (the program, reading such a file by hand, says its last
word was cut); a lock that cannot be written leaves no empty .lock; log
reads a record holding a 6 MB line of nested arrays in little memory; a
session bus that answers garbage is said as such, not as a name without an
owner."""

import json
import os
import resource
import shutil
import socket
import subprocess
import threading
import unittest

from harness import settings
from setup_home import SetupTest

VALUE = 2047  # the characters of a value the settings reader keeps


class Bounds(SetupTest):
    def test_a_mount_path_past_what_a_value_holds_is_refused(self):
        self.add("backup", "1", self.target)
        fits = "/" + "m" * (VALUE - len("mount:") - 2)
        for path, code in (("/" + "m" * (VALUE - len("mount:")), 2), ("/" + "m" * 5000, 2), (fits, 0)):
            with self.subTest(length=len(path)):
                for args in (("set", "backup", "--when", "mount:" + path),
                             ("add", "other", "1", "--when", "mount:" + path, self.target)):
                    p = self.setup_cmd(*args)
                    self.assertEqual(p.returncode, code, p.stderr)
                    if code:
                        self.assertIn("longer than a settings value holds", p.stderr)
                    self.setup_cmd("remove", "other")
        # Many short words are no way round it.
        many = ",".join("mount:/%s%d" % ("m" * 60, i) for i in range(31))
        p = self.setup_cmd("set", "backup", "--when", many)
        self.assertEqual(p.returncode, 2, p.stderr)
        self.assertIn("longer than a settings value holds", p.stderr)

    def test_the_program_says_a_cut_wait_for_value(self):
        inst_dir = os.path.join(self.root, "by hand")
        os.makedirs(inst_dir)
        shutil.copy(os.path.join(self.bin, "vornhale"), inst_dir)
        ini = settings(self.target, 1).replace("[Timer]", "[Timer]\nWaitFor=mount:/" + "m" * 3000 + "\nMaxDelay=2")
        self.write(os.path.join(inst_dir, "Vornhale.ini"), ini)
        p = subprocess.run([os.path.join(inst_dir, "vornhale")], env=self.env, capture_output=True, text=True,
                           timeout=30)
        self.assertIn("WaitFor: longer than a settings value holds (2047 characters)", p.stderr)

    @unittest.skipUnless(shutil.which("strace"), "strace missing")
    def test_a_lock_that_cannot_be_written_leaves_no_empty_lock(self):
        self.add("backup", "1", self.target)
        lock = os.path.join(self.home, ".local/share/vornhale/.lock")
        env = dict(self.env, ASAN_OPTIONS=(os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":"))
        for call in ("pwrite64", "ftruncate"):
            with self.subTest(call):
                p = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-P", lock, "-e",
                                    "inject=%s:error=EIO" % call, "vornhale-setup", "set", "backup", "5"],
                                   env=env, capture_output=True, text=True, timeout=30)
                self.assertEqual(p.returncode, 1, p.stderr)
                self.assertIn("cannot write the lock %s: Input/output error" % lock, p.stderr)
                self.assertFalse(os.path.lexists(lock))
        self.assertEqual(self.setup_cmd("set", "backup", "5").returncode, 0)

    def test_log_reads_a_deeply_nested_huge_line_in_little_memory(self):
        folder = os.path.join(self.env["XDG_STATE_HOME"], "vornhale")
        os.makedirs(folder, mode=0o700)
        line = {"run": "r1", "kind": "launch", "setup": "backup", "session": "e2e",
                "login": "2026-12-16T08:00:00.000+00:00", "started": 1.0, "shown": 1.1, "delay_over": 5.1,
                "waited": {}, "opened": 5.2, "pid": None, "outcome": "opened", "reason": None}
        with open(os.path.join(folder, "starts.jsonl"), "w") as f:
            f.write("[" * (3 << 20) + "]" * (3 << 20) + "\n")
            f.write('{"run":"r0","kind":"launch","waited":' + "[" * 100000 + "]" * 100000 + "}\n")
            f.write(json.dumps(line) + "\n")
        p = subprocess.run(["vornhale-setup", "log"], env=self.env, capture_output=True, text=True, timeout=60)
        # The largest child of this process so far (every other is small), in KB.
        used = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("backup", p.stdout)
        self.assertLess(used, 80 * 1024)

    def test_a_bus_that_answers_garbage_is_said_as_such(self):
        path = os.path.join(self.root, "bus")
        server = socket.socket(socket.AF_UNIX)
        server.bind(path)
        server.listen(8)
        self.addCleanup(server.close)

        def serve():
            while True:
                try:
                    c, _ = server.accept()
                except OSError:
                    return
                with c:
                    try:
                        c.recv(4096)
                        c.sendall(b"\x00NOT D-BUS\r\n" * 8)
                    except OSError:
                        pass

        threading.Thread(target=serve, daemon=True).start()
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + path)
        self.add("backup", "1", "--when", "bus:org.example.Name", self.target)
        p = self.setup_cmd("check", "backup", env=env)
        said = [line for line in p.stdout.splitlines() if "bus:org.example.Name:" in line]
        self.assertEqual(len(said), 1, p.stdout)
        self.assertIn("the session bus does not answer as a D-Bus bus", said[0])
        self.assertNotIn("no owner", said[0])


if __name__ == "__main__":
    unittest.main()
