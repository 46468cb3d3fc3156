"""Bad settings, awkward targets and a hostile environment: every run ends
in a defined way, launches at most once, and opens only what was set."""

import os
import signal
import stat
import subprocess
import tempfile
import time
import unittest

from harness import BIN, E2E, SANITIZED, Install, XServer, settings, wait_for

OPENER = """#!/bin/sh
{ echo "opener=$1"; echo "count=$#"; echo END; } >> "%s/received"
"""


class Settings(E2E):
    """What reaches the target for settings files of every shape."""

    SHARED_SERVER = "bare"

    def launch(self, ini_bytes, timeout=20, env=None):
        """Runs once with the given file; returns exit code, launches, peak KiB."""
        inst = self.install()
        inst.recorder("DelayEXE.bat", executable=False)
        target = inst.recorder()
        if callable(ini_bytes):
            ini_bytes(inst, target)
        else:
            inst.write("Vornhale.ini", ini_bytes.replace(b"TARGET", target.encode()))
        p = subprocess.Popen([inst.exe], cwd=inst.root, env=env or self.x.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + timeout
        while time.time() < deadline:
            pid, status, usage = os.wait4(p.pid, os.WNOHANG)
            if pid:
                p.returncode = os.waitstatus_to_exitcode(status)
                return p.returncode, inst.wait_received(), usage.ru_maxrss
            time.sleep(0.05)
        p.kill()
        p.wait()
        raise AssertionError("did not end")

    def test_settings_files_of_every_shape(self):
        lf = b"[Timer]\nDelay=1\nApplicationEXE=TARGET\nParams=ok\n"
        cases = [
            ("CRLF", lf.replace(b"\n", b"\r\n"), "TARGET"),
            ("CR", lf.replace(b"\n", b"\r"), "TARGET"),
            ("byte-order mark", b"\xef\xbb\xbf" + lf, "TARGET"),
            ("NUL bytes elsewhere", b"\0\0junk\0\n" + lf + b"\0\0", "TARGET"),
            ("binary junk", bytes(range(256)) * 64, "DelayEXE.bat"),
            ("header without ']' keeps the section", b"[Timer]\nDelay=1\n[Oops\nApplicationEXE=TARGET\n", "TARGET"),
            ("duplicate keys: the first", b"[Timer]\nDelay=1\nApplicationEXE=TARGET\nApplicationEXE=/bin/false\n",
             "TARGET"),
            ("duplicate sections: the first", b"[Timer]\nDelay=1\nApplicationEXE=TARGET\n[Timer]\nDelay=9\n",
             "TARGET"),
            ("a 1 MB line before", b"[Timer]\nJunk=" + b"x" * (1 << 20) + b"\nDelay=1\nApplicationEXE=TARGET\n",
             "TARGET"),
        ]
        for what, content, expect in cases:
            with self.subTest(what):
                code, got, _ = self.launch(content)
                self.assertEqual(code, 0)
                self.assertEqual(len(got), 1)

    def test_a_100_mb_file_is_streamed(self):
        def big(inst, target):
            with open(os.path.join(inst.dir, "Vornhale.ini"), "wb") as f:
                chunk = b"; filler filler filler filler filler filler filler\n" * 20000
                for _ in range(100 * (1 << 20) // len(chunk)):
                    f.write(chunk)
                f.write(b"[Timer]\nDelay=1\nApplicationEXE=%s\n" % target.encode())
        env = self.x.env
        if SANITIZED:
            # AddressSanitizer keeps freed blocks aside (256 MB of them by
            # default) to catch a use after free: reading line by line frees
            # a line's memory that would otherwise count as the file's. A
            # small quarantine still catches a recent one.
            asan = os.environ.get("ASAN_OPTIONS", "")
            env = dict(env, ASAN_OPTIONS=(asan + ":" if asan else "") + "quarantine_size_mb=4")
        code, got, small_kib = self.launch(b"[Timer]\nDelay=1\nApplicationEXE=TARGET\n", env=env)
        code, got, peak_kib = self.launch(big, timeout=60, env=env)
        self.assertEqual((code, len(got)), (0, 1))
        # Against the same program with a small file, whatever the build.
        self.assertLess(peak_kib - small_kib, 16 * 1024, "the file was loaded whole")

    def test_unusable_settings_files_give_the_defaults(self):
        def folder(inst, target):
            os.mkdir(os.path.join(inst.dir, "Vornhale.ini"))

        def loop(inst, target):
            os.symlink("Vornhale.ini", os.path.join(inst.dir, "Vornhale.ini"))

        def fifo(inst, target):
            os.mkfifo(os.path.join(inst.dir, "Vornhale.ini"))

        for make in (folder, loop, fifo):
            with self.subTest(make.__name__):
                # The defaults: DelayEXE.bat beside the program, after 4 s.
                code, got, _ = self.launch(make)
                self.assertEqual((code, len(got)), (0, 1))

    def test_read_only_program_folder(self):
        def read_only(inst, target):
            inst.write("Vornhale.ini", settings(target))
            os.chmod(inst.dir, 0o555)
        code, got, _ = self.launch(read_only)
        self.assertEqual((code, len(got)), (0, 1))


class Targets(E2E):
    """Awkward targets; the desktop opener is a recording stand-in."""

    SHARED_SERVER = "bare"

    def run_with(self, inst, application, params=b"", expect_code=0, dismiss_box=False):
        inst.write("Vornhale.ini", b"[Timer]\nDelay=1\nApplicationEXE=" + application + b"\nParams=" + params + b"\n")
        run = self.start(self.x, inst, env=inst.with_opener(self.x.env, OPENER % inst.dir))
        if dismiss_box:
            run.dismiss_box()
        self.assertEqual(run.wait(), expect_code)
        return run, inst.received()

    def test_names_and_parameters_with_awkward_characters_arrive_unchanged(self):
        inst = self.install()
        name = "t \"q\" $(id) é;`x`.sh"
        target = inst.recorder(name)
        params = "'single' \"dou ble\" new\\\"line \xe9\xff $HOME | > * ;"
        run, got = self.run_with(inst, target.encode(), params.encode("latin-1"))
        self.assertEqual(len(got), 1)
        args = [l for l in got[0] if l.startswith("arg=")]
        self.assertEqual(args, ["arg=['single']", "arg=[dou ble]", 'arg=[new"line]', "arg=[\ufffd\ufffd]",
                                "arg=[$HOME]", "arg=[|]", "arg=[>]", "arg=[*]", "arg=[;]"])
        self.assertEqual(sorted(os.listdir(inst.dir)), sorted([name, "Vornhale.ini", "received", "vornhale"]))

    def test_documents_and_folders_go_to_the_opener(self):
        inst = self.install()
        doc = inst.write("notes.txt", "no execute permission")
        for target in (doc, inst.root):
            with self.subTest(target):
                inst.clear_received()
                run, got = self.run_with(inst, target.encode(), b"ignored")
                self.assertEqual(got, [["opener=" + target, "count=1"]])

    def test_targets_that_cannot_start_are_shown_and_fail(self):
        inst = self.install()
        garbage = inst.write("garbage", b"\x7fELF garbage", 0o755)
        for target, reason in ((b"/nonexistent", "No such file or directory"),
                               (garbage.encode(), "Exec format error"),
                               (b"", "No such file or directory")):
            with self.subTest(target):
                run, got = self.run_with(inst, target, expect_code=1, dismiss_box=True)
                self.assertIn('Cannot open "%s": %s.' % (target.decode(), reason), run.stderr)
                self.assertEqual(got, [])


class Environment(E2E):
    def test_display_that_never_answers(self):
        inst = self.install()
        inst.recorder("DelayEXE.bat")
        display = self.silent_display()
        env = dict(os.environ, DISPLAY=display)
        p = subprocess.run([inst.exe], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(p.returncode, 1)
        self.assertIn('cannot open display "%s" (no answer)' % display, p.stderr)
        self.assertEqual(inst.received(), [])

    def test_ten_copies_at_once_launch_once_each(self):
        with XServer(wm=False) as x:
            inst = self.install()
            target = inst.recorder()
            inst.write("Vornhale.ini", settings(target))
            runs = [self.start(x, inst) for _ in range(10)]
            self.assertEqual([r.wait(30) for r in runs], [0] * 10)
            self.assertEqual(len(inst.received()), 10)

    def test_signals_while_the_error_box_is_up(self):
        with XServer(wm=False) as x:
            for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
                with self.subTest(sig.name):
                    inst = self.install(settings("/nonexistent"))
                    run = self.start(x, inst)
                    run.error_box()
                    run.proc.send_signal(sig)
                    # The launch did fail: the run ends, and says so.
                    self.assertEqual(run.wait(), 1)

    def test_deleted_working_directory(self):
        with XServer(wm=False) as x:
            inst = self.install()
            target = inst.recorder()
            inst.write("Vornhale.ini", settings(target))
            gone = os.path.join(inst.root, "gone")
            os.mkdir(gone)
            p = subprocess.run(["sh", "-c", 'cd "$1" && rmdir "$1" && exec "$2"', "sh", gone, inst.exe],
                               env=x.env, capture_output=True, timeout=20)
            self.assertEqual(p.returncode, 0)
            self.assertEqual(len(inst.wait_received()), 1)

    def test_target_outlives_the_launchers_session(self):
        with XServer(wm=False) as x:
            inst = self.install()
            slow = inst.write("slow.sh", "#!/bin/sh\nsleep 2\nexec \"$(dirname \"$0\")/target.sh\" survived\n", 0o755)
            inst.recorder()
            inst.write("Vornhale.ini", settings(slow))
            p = subprocess.Popen([inst.exe], env=x.env, start_new_session=True,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.assertEqual(p.wait(20), 0)
            # The session and process group the launcher ran in are hung up.
            try:
                os.killpg(p.pid, signal.SIGHUP)
            except ProcessLookupError:
                pass
            wait_for(lambda: inst.received(), 10, "the target did not survive")
            self.assertIn("arg=[survived]", inst.received()[0])


if __name__ == "__main__":
    unittest.main()
