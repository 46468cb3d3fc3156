"""One launch and an honest verdict: a desktop entry starts at most once,
what its starter says is read while it is awaited, a starter that has not
started the application by the bound is stopped with everything it began,
and the program finds its own file however it was started."""

import os
import signal
import socket
import subprocess
import threading
import time
import unittest

from harness import E2E, SANITIZED, settings, wait_for

BOUND = 5  # seconds a helper's verdict is awaited

# Records its arguments and the signal state it was given.
SIGNAL_RECORDER = """#!/bin/sh
{ for a in "$@"; do echo "arg=[$a]"; done
  while IFS= read -r l; do case "$l" in SigBlk*|SigIgn*) echo "$l";; esac; done < /proc/$$/status
  echo END; } >> "$(dirname "$0")/received"
"""

# A desktop's opener that records what it was asked to open.
OPENER = """#!/bin/sh
{ echo "opener=$1"; echo END; } >> "%s/received"
"""


def processes():
    """pid -> (parent pid, session id) of every process."""
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        found[int(name)] = (int(fields[1]), int(fields[3]))
    return found


def interpreter(path):
    """The dynamic loader an executable names."""
    out = subprocess.run(["readelf", "-l", path], capture_output=True, text=True, check=True).stdout
    return out.split("[Requesting program interpreter: ")[1].split("]")[0]


class SlowBus:
    """A session bus that accepts connections and never answers; after
    drop_after seconds it closes each, at which GLib gives up on the bus and
    starts the application itself."""

    def __init__(self, folder, drop_after):
        self.path = os.path.join(folder, "bus")
        self.drop_after = drop_after
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.bind(self.path)
        self.sock.listen(16)
        self.first_connect = None
        self.held = []
        self.closed = threading.Event()
        threading.Thread(target=self._serve, daemon=True).start()

    @property
    def address(self):
        return "unix:path=" + self.path

    def _serve(self):
        while not self.closed.is_set():
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            if self.first_connect is None:
                self.first_connect = time.monotonic()
            self.held.append(conn)
            threading.Timer(self.drop_after, conn.close).start()

    def close(self):
        self.closed.set()
        self.sock.close()
        for conn in self.held:
            conn.close()


class Verdicts(E2E):
    SHARED_SERVER = "bare"

    def entry(self, inst, name, body):
        return inst.write(name, "[Desktop Entry]\nName=T\n" + body)

    def refused(self, run, *parts, timeout=10):
        """The failure is shown in a box and on stderr, and the run fails."""
        run.error_box(timeout)
        run.dismiss_box()
        self.assertEqual(run.wait(), 1)
        self.assertRegex(run.stderr, r'^vornhale: Cannot open "[^"]*": ')
        for part in parts:
            self.assertIn(part, run.stderr)

    def test_a_desktop_entry_starts_once(self):
        inst = self.install()
        target = inst.recorder()
        params = 'one "two three" four'
        cases = [
            # (field code, how many files one start takes)
            ("%f", "one file"), ("%u", "one file"), ("", "one file"), ("%f %u", "2 files"),
            ("%F", None), ("--x %U", None),
        ]
        for code, takes in cases:
            with self.subTest(code=code):
                inst.clear_received()
                app = self.entry(inst, "app.desktop", "Type=Application\nExec=%s %s\n" % (target, code))
                inst.write("Vornhale.ini", settings(app, params=params))
                run = self.start(self.x, inst)
                if takes:
                    self.refused(run, "the desktop entry takes %s and Params names 3" % takes)
                    # The refusal came before GLib was asked: nothing can follow.
                    self.assertEqual(inst.received(), [])
                else:
                    self.assertEqual(run.wait(), 0, run.stderr)
                    got = inst.wait_received()
                    self.assertEqual([l for l in got[0] if l.startswith("arg=")][-3:],
                                     ["arg=[%s/one]" % inst.root, "arg=[%s/two three]" % inst.root,
                                      "arg=[%s/four]" % inst.root])
                    # GLib has returned by the end of the run: a second start
                    # would have been made by now.
                    self.assertEqual(len(inst.received()), 1, "started more than once")

    def test_an_invalid_entry_with_a_long_line_fails_at_once(self):
        inst = self.install()
        target = inst.recorder()
        # GLib's error quotes the line: far more than a pipe holds.
        bad = inst.write("long.desktop", "[Desktop Entry]\nType=Application\nExec=%s\n%s\n"
                         % (target, "x" * 300000))
        inst.write("Vornhale.ini", settings(bad))
        run = self.start(self.x, inst)
        run.window()
        shown = time.monotonic()
        run.error_box()
        self.assertLess(time.monotonic() - shown, 1 + BOUND - 1, "the verdict waited for the bound")
        self.refused(run, "it is not a valid desktop entry (")
        line = run.stderr.splitlines()[0]
        self.assertLess(len(line), 4096 + 200, "the reason was not capped")
        self.assertTrue(line.endswith("...."), line[-80:])
        self.assertEqual(inst.received(), [])

    def test_a_session_bus_that_does_not_answer(self):
        drop_after = BOUND + 3
        for what, body in (("spawned", ""), ("D-Bus activated", "DBusActivatable=true\n")):
            with self.subTest(what):
                inst = self.install()
                target = inst.recorder()
                bus = SlowBus(inst.root, drop_after)
                self.addCleanup(bus.close)
                # A name the session bus could own, so that GLib would use it.
                app = self.entry(inst, "org.vornhale.Silent.desktop",
                                 "Type=Application\n%sExec=%s %%F\n" % (body, target))
                inst.write("Vornhale.ini", settings(app, params="doc"))
                env = dict(self.x.env, DBUS_SESSION_BUS_ADDRESS=bus.address)
                run = self.start(self.x, inst, env=env)
                # The starter: our child in a session of its own.
                starter = wait_for(lambda: [p for p, (ppid, sid) in processes().items()
                                            if ppid == run.proc.pid and sid == p], 10, "no starter")[0]
                started = time.monotonic()
                run.error_box(BOUND + 10)
                self.assertGreaterEqual(time.monotonic() - started, BOUND - 0.5, "gave up before the bound")
                # Stopped with all it began, before the verdict was shown.
                self.assertEqual([p for p, (_, sid) in processes().items() if sid == starter], [])
                self.refused(run, "had not started after 5 seconds")
                # Past the moment GLib would have given up on the bus and
                # started the application itself.
                self.assertIsNotNone(bus.first_connect, "GLib never asked the bus")
                time.sleep(max(0, bus.first_connect + drop_after + 2 - time.monotonic()))
                self.assertEqual(inst.received(), [], "started after the verdict")

    def test_a_link_whose_url_reads_as_an_option_is_refused(self):
        inst = self.install()
        for url in ("--version", "-h"):
            with self.subTest(url):
                link = self.entry(inst, "link.desktop", "Type=Link\nURL=%s\n" % url)
                inst.write("Vornhale.ini", settings(link))
                run = self.start(self.x, inst, env=inst.with_opener(self.x.env, OPENER % inst.dir))
                self.refused(run, 'the link entry\'s URL "%s" is not a URL' % url)
                self.assertEqual(inst.received(), [], "the opener was asked")

    def test_a_desktop_entry_whose_program_is_missing_names_it(self):
        inst = self.install()
        for key, body, program in (
                ("Exec", "Exec='/opt/no such/app' %F\n", "/opt/no such/app"),
                ("TryExec", "TryExec=vornhale-no-such-app\nExec=/bin/true\n", "vornhale-no-such-app")):
            with self.subTest(key):
                app = self.entry(inst, "app.desktop", "Type=Application\n" + body)
                inst.write("Vornhale.ini", settings(app))
                run = self.start(self.x, inst)
                self.refused(run, 'the program "%s"' % program, "was not found")

    def test_targets_get_default_handling_for_every_signal(self):
        inst = self.install()
        target = inst.write("target.sh", SIGNAL_RECORDER, 0o755)
        app = self.entry(inst, "app.desktop", "Type=Application\nExec=%s %%F\n" % target)

        def ignore_and_block():
            # As nohup and a careless parent leave them.
            for sig in (signal.SIGHUP, signal.SIGUSR1, signal.SIGPIPE):
                signal.signal(sig, signal.SIG_IGN)
            signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGUSR2, signal.SIGRTMIN})

        for what, name in (("program", target), ("desktop entry", app)):
            with self.subTest(what):
                inst.clear_received()
                inst.write("Vornhale.ini", settings(name))
                run = self.start(self.x, inst, preexec_fn=ignore_and_block)
                self.assertEqual(run.wait(), 0, run.stderr)
                got = inst.wait_received()[0]
                # Every signal, the C library's own real-time ones (32, 33) too.
                self.assertIn("SigIgn:\t0000000000000000", got)
                self.assertIn("SigBlk:\t0000000000000000", got)

    def test_started_through_the_dynamic_loader(self):
        inst = self.install()
        inst.write("Vornhale.ini", settings(inst.recorder(), params="beside-the-program"))
        loader = interpreter(inst.exe)
        elsewhere = os.path.join(inst.root, "elsewhere")
        os.makedirs(elsewhere)
        # The loader's own folder holds no settings of ours: never read it.
        run = self.start(self.x, inst, command=[loader, inst.exe], cwd=elsewhere)
        self.assertEqual(run.wait(), 0, run.stderr)
        self.assertIn("arg=[beside-the-program]", inst.wait_received()[0])
        inst.clear_received()
        # Through a link, the settings beside the link count, as when the
        # link itself is run.
        setup = os.path.join(inst.root, "set-up")
        os.makedirs(setup)
        os.symlink(inst.exe, os.path.join(setup, "vornhale"))
        with open(os.path.join(setup, "Vornhale.ini"), "w") as f:
            f.write(settings(os.path.join(inst.dir, "target.sh"), params="beside-the-link"))
        run = self.start(self.x, inst, command=[loader, os.path.join(setup, "vornhale")], cwd=elsewhere)
        self.assertEqual(run.wait(), 0, run.stderr)
        self.assertIn("arg=[beside-the-link]", inst.wait_received()[0])

    @unittest.skipIf(SANITIZED, "the sanitizers' runtime reads its options and stops threads through /proc")
    def test_started_through_the_dynamic_loader_without_proc_is_refused(self):
        no_proc = self.without_proc()
        inst = self.install()
        inst.write("Vornhale.ini", settings(inst.recorder()))
        run = self.start(self.x, inst, command=no_proc + [interpreter(inst.exe), inst.exe])
        run.error_box()
        run.dismiss_box()
        self.assertEqual(run.wait(), 1)
        self.assertIn("Cannot find this program's own file", run.stderr)
        self.assertEqual(inst.received(), [])


if __name__ == "__main__":
    unittest.main()
