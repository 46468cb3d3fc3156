"""The observer of an opened target over its whole minute (slow: about 65
s): it ends at 60 s for a target that runs on without a window, measures
the CPU the target used then, and holds nothing of the launcher's. And
under hostile X clients: one making windows without pause does not keep it
past its minute nor past the target's end, nor grow it past its bound, and
a window that claims the target's pid in _NET_WM_PID is not the target's."""

import json
import os
import shutil
import signal
import tempfile
import time
import unittest

import x_clients
from harness import E2E, SANITIZED, recorded_settings as settings, wait_for


# Uses this much CPU time (whatever the machine's load), then idles past
# the observer's minute.
BUSY = """#!/usr/bin/env python3
import time
start = time.process_time()
while time.process_time() - start < %s:
    pass
time.sleep(75)
"""


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
    except (OSError, StopIteration):
        return None


def observers_of(insts):
    """The observers: forks of the program in each installation's folder."""
    dirs = [os.path.realpath(i.dir) for i in insts]
    out = {}
    for pid in os.listdir("/proc"):
        try:
            if pid.isdigit():
                where = os.path.dirname(os.readlink("/proc/%s/exe" % pid))
                if where in dirs:
                    out[int(pid)] = where
        except OSError:
            pass
    return out


def lines(env):
    path = os.path.join(env["XDG_STATE_HOME"], "vornhale", "starts.jsonl")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f]


class Observer(E2E):
    SHARED_SERVER = "wm"

    def test_a_minute_measured_by_cost_and_then_gone(self):
        env = dict(self.x.env, XDG_SESSION_ID="observed")
        cases = {"high": 1.3, "medium": 0.5, "low": 0}
        insts = {}
        for impact, cpu in cases.items():
            inst = self.install()
            inst.write("busy.py", BUSY % cpu, 0o755)
            inst.write("Vornhale.ini", settings(os.path.join(inst.dir, "busy.py"), 1))
            run = self.start(self.x, inst, env=env)
            self.assertEqual(run.proc.wait(15), 0)
            insts[impact] = inst
        launches = {j["setup"]: j for j in lines(env) if j["kind"] == "launch"}
        targets = [launches[inst.dir]["pid"] for inst in insts.values()]
        for pid in targets:
            self.addCleanup(lambda p=pid: os.kill(p, signal.SIGKILL))
        # The observers: forks of the program, a session of their own each.
        exe = os.path.realpath(next(iter(insts.values())).exe)
        observers = []
        for pid in os.listdir("/proc"):
            try:
                if pid.isdigit() and os.path.dirname(os.readlink("/proc/%s/exe" % pid)) in \
                        [os.path.realpath(i.dir) for i in insts.values()]:
                    observers.append(int(pid))
            except OSError:
                pass
        # An observer may start a watcher of its own (the tray's items on the
        # session bus): a fork of the same program, whose parent is that
        # observer; where no bus can be had it ends at once, and may be gone
        # by the time it is looked at (its parent is then unknown: -1).
        def parent(pid):
            try:
                with open("/proc/%d/stat" % pid) as f:
                    return int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                return -1
        ppid = {pid: parent(pid) for pid in observers}
        watchers = [pid for pid in observers if ppid[pid] in observers or ppid[pid] == -1]
        observers = [pid for pid in observers if pid not in watchers]
        self.assertEqual(len(observers), 3, "one observer a launch")
        for pid in observers:
            self.assertEqual(os.getsid(pid), pid)
            self.assertEqual(os.readlink("/proc/%d/cwd" % pid), "/")
            for fd in ("0", "1", "2"):
                self.assertEqual(os.readlink("/proc/%d/fd/%s" % (pid, fd)), "/dev/null")
        ends = wait_for(lambda: (lambda t: t if len(t) == 3 else None)(
            {j["setup"]: j for j in lines(env) if j["kind"] == "target"}), 75, "the observers did not end")
        for impact, inst in insts.items():
            with self.subTest(impact):
                end, launch = ends[inst.dir], launches[inst.dir]
                self.assertEqual(end["run"], launch["run"])
                self.assertEqual(end["impact"], impact, end)
                self.assertIsNone(end["window"])
                self.assertIsNone(end["ended"])  # it runs on
                self.assertAlmostEqual(end["watched_until"] - launch["opened"], 60, delta=2)
                self.assertGreaterEqual(end["cpu_ms"], cases[impact] * 1000 - 20)
        time.sleep(1)
        for pid in observers + watchers:
            self.assertFalse(os.path.exists("/proc/%d" % pid) and
                             open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()[0] != "Z",
                             "an observer (or its watcher) outlived its minute")

class Flooded(E2E):
    # A server of its own: the flood's aftermath would slow the other test's.
    SHARED_SERVER = "wm"

    # The observer's growth a flood may cost at most: Xlib's queue is held
    # to 65536 events (some 13 MB), the windows waiting to be asked about to
    # 4096; with what the allocator keeps, well under this. The address
    # sanitizer keeps what is freed for a while (its quarantine, held to
    # 16 MB here) and shadows what is used: more.
    GROWTH_KB = (120 if SANITIZED else 40) * 1024

    @staticmethod
    def kill_if_there(pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def test_a_flood_of_windows_and_a_forged_pid_change_nothing(self):
        # A record of its own: the other test reads the shared server's.
        state = tempfile.mkdtemp(prefix="vornhale-flooded-")
        self.addCleanup(shutil.rmtree, state, True)
        asan = os.environ.get("ASAN_OPTIONS", "")
        env = dict(self.x.env, XDG_SESSION_ID="flooded", XDG_STATE_HOME=state,
                   ASAN_OPTIONS=(asan + ":" if asan else "") + "quarantine_size_mb=16")
        flood = x_clients.start("flood", self.x.env)
        self.addCleanup(flood.wait)
        self.addCleanup(flood.kill)
        targets = {"ends": "#!/bin/sh\nsleep 20\n", "runs on": "#!/bin/sh\nsleep 90\n"}
        insts = {}
        for what, script in targets.items():
            inst = self.install()
            inst.write("t.sh", script, 0o755)
            inst.write("Vornhale.ini", settings(os.path.join(inst.dir, "t.sh"), 1))
            insts[what] = inst
        for what, inst in insts.items():
            run = self.start(self.x, inst, env=env)
            if run.proc.wait(15) != 0:
                self.fail("%s: the launch failed: %s" % (what, run.proc.stderr.read()))
        launches = {j["setup"]: j for j in lines(env) if j["kind"] == "launch"}
        for inst in insts.values():
            self.addCleanup(self.kill_if_there, launches[inst.dir]["pid"])
        forger = x_clients.start("forge", self.x.env, launches[insts["runs on"].dir]["pid"])
        self.addCleanup(forger.wait)
        self.addCleanup(forger.kill)
        observers = observers_of(insts.values())
        self.assertEqual(len(observers), 2, "one observer a launch")
        first = {pid: rss_kb(pid) for pid in observers}
        most = dict(first)
        ends = {}
        deadline = time.monotonic() + 75
        while time.monotonic() < deadline and len(ends) < 2:
            for pid in observers:
                now = rss_kb(pid)
                if now is not None:
                    most[pid] = max(most[pid], now)
            ends = {j["setup"]: j for j in lines(env) if j["kind"] == "target"}
            time.sleep(0.5)
        self.assertEqual(flood.poll(), None, "the flood stopped")
        windows = {j["setup"]: j for j in lines(env) if j["kind"] == "window"}
        self.assertEqual(len(ends), 2, "the observers did not end within 75 s")
        for what, inst in insts.items():
            with self.subTest(what):
                end, launch = ends[inst.dir], launches[inst.dir]
                if what == "ends":
                    self.assertIsNotNone(end["ended"], end)
                    self.assertAlmostEqual(end["ended"] - launch["opened"], 20, delta=3)
                    self.assertAlmostEqual(end["watched_until"] - launch["opened"], 20, delta=3)
                else:
                    self.assertIsNone(end["ended"], end)
                    # At its minute: past it by no more than one answer of the flooded server.
                    self.assertAlmostEqual(end["watched_until"] - launch["opened"], 60, delta=3)
                self.assertNotIn(inst.dir, windows, "a window counted that is not the target's")
        for pid, where in observers.items():
            self.assertLess(most[pid] - first[pid], self.GROWTH_KB, (where, first[pid], most[pid]))
        time.sleep(1)
        for pid in observers:
            self.assertFalse(os.path.exists("/proc/%d" % pid) and
                             open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()[0] != "Z",
                             "an observer outlived its minute")


if __name__ == "__main__":
    unittest.main()
