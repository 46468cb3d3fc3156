"""The observer of an opened target over its whole minute (slow: about 65
s): it ends at 60 s for a target that runs on without a window, measures
the CPU the target used then, and holds nothing of the launcher's."""

import json
import os
import signal
import time
import unittest

from harness import E2E, recorded_settings as settings, wait_for


# Uses this much CPU time (whatever the machine's load), then idles past
# the observer's minute.
BUSY = """#!/usr/bin/env python3
import time
start = time.process_time()
while time.process_time() - start < %s:
    pass
time.sleep(75)
"""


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


if __name__ == "__main__":
    unittest.main()
