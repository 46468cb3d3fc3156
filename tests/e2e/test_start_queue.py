"""The start-up queue (WaitFor=turn) at a log-in started by a real runner
(openbox's autostart script starts every entry at once): at most K starts
in progress, each given back by its first window or by settling, what
check says meanwhile, and the turns in the record. And settled without a
herd: launches waiting for it open one at a time."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

import runners
from harness import wait_for
from setup_home import SetupTest
from test_records import record_lines


class StartQueue(SetupTest):
    SHARED_SERVER = "wm"

    def starts(self, env):
        """Each set-up's merged lines: {setup: {opened, window, turn_freed, turn_freed_by, waited}}."""
        out = {}
        for j in record_lines(env):
            s = out.setdefault(j["setup"], {})
            if j["kind"] == "launch":
                s.update(opened=j["opened"], waited=j["waited"], outcome=j["outcome"])
            if j.get("window") is not None:
                s["window"] = j["window"]
            if j.get("turn_freed_by"):
                s.update(turn_freed=j["turn_freed"], turn_freed_by=j["turn_freed_by"])
        return out

    def test_one_at_a_time_each_turn_given_back_by_its_window_or_by_settling(self):
        env = dict(self.env, XDG_SESSION_ID="queue")
        # A window a second after the start; and a start that never shows
        # one and stays quiet, which settles.
        windowed = self.write_target("windowed.sh", '#!/bin/sh\nsleep 1\nexec xmessage -name "queue-$1" "$1"\n')
        quiet = self.write_target("quiet.sh", "#!/bin/sh\nexec sleep 20\n")
        names = ["one", "two", "three"]
        for name in names:
            self.add(name, "0", "--when", "turn", "--at-once", "1", windowed, name)
        self.add("still", "0", "--when", "turn", "--at-once", "1", quiet)
        with open(os.path.join(self.folder("one"), "Vornhale.ini")) as f:
            self.assertIn("MaxStarting=1", f.read())

        started = time.monotonic()
        # Openbox's script, its output not kept: the launchers waiting in the
        # queue would hold a pipe open.
        self.assertIsNone(runners.openbox_list(env)[self.entry("one")])
        p = subprocess.run([runners.OPENBOX_AUTOSTART], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
        self.assertEqual(p.returncode, 0)
        # While one is in progress, a waiting one's check says so.
        wait_for(lambda: len([s for s in self.starts(env).values() if "opened" in s]) >= 1, 20, "nothing opened")
        check = self.setup_cmd("check", "three", env=env)
        self.assertRegex(check.stdout, r"turn: (waits its turn|held: its turn would come at once) \(\d of 1 in progress now")
        everyone = names + ["still"]
        got = wait_for(lambda: (lambda s: s if all("turn_freed_by" in s.get(n, {}) for n in everyone) else None)(
            self.starts(env)), 60, "not every turn was given back")
        self.addCleanup(lambda: [os.system("pkill -f 'xmessage -name queue-' >/dev/null 2>&1")])
        order = sorted(everyone, key=lambda n: got[n]["opened"])
        for before, after in zip(order, order[1:]):
            # The next opens only once the one before gave its turn back,
            # and soon after (woken, not polling).
            self.assertGreaterEqual(got[after]["opened"], got[before]["turn_freed"] - 0.002, (before, after, got))
            self.assertLess(got[after]["opened"] - got[before]["turn_freed"], 1.0, (before, after, got))
        for n in names:
            self.assertEqual(got[n]["turn_freed_by"], "window", got[n])
            self.assertAlmostEqual(got[n]["turn_freed"], got[n]["window"], delta=0.05)
            self.assertIn("turn", got[n]["waited"])
        self.assertEqual(got["still"]["turn_freed_by"], "settled", got["still"])
        self.assertGreater(got["still"]["turn_freed"] - got["still"]["opened"], 1.5)
        self.assertLess(time.monotonic() - started, 40)
        # timeline shows the turn's wait and what gave each turn back.
        timeline = self.setup_cmd("timeline", env=env).stdout
        self.assertIn("turn given back", timeline)


class SettledOneAtATime(SetupTest):
    """Set-ups waiting for a settled system do not all open in the sample
    in which the load falls: one goes, each next a whole window later."""

    def test_a_herd_waiting_for_settled_opens_one_at_a_time(self):
        if os.geteuid() != 0 or shutil.which("unshare") is None or shutil.which("nsenter") is None:
            self.skipTest("needs unshare and nsenter as root")
        # A mount namespace whose pressure files say the machine is idle
        # (and whose control groups show none, so that those are what is read).
        holder = subprocess.Popen(["unshare", "-m", "--propagation", "private", "sleep", "120"])
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        inside = ["nsenter", "-t", str(holder.pid), "-m"]
        time.sleep(0.2)
        psi = tempfile.mkdtemp(prefix="vornhale-psi-")
        self.addCleanup(shutil.rmtree, psi, True)
        for name in ("cpu", "io"):
            with open(os.path.join(psi, name), "w") as f:
                f.write("some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n")
        subprocess.run(inside + ["mount", "--bind", psi, "/proc/pressure"], check=True)
        with open("/proc/self/mountinfo") as f:
            for line in f:
                fields = line.split()
                if "cgroup2" in fields[fields.index("-") + 1:fields.index("-") + 2]:
                    subprocess.run(inside + ["mount", "-t", "tmpfs", "none", fields[4]], check=True)
        env = dict(self.env, XDG_SESSION_ID="settled")
        names = ["a", "b", "c"]
        for name in names:
            self.add(name, "0", "--when", "settled", "--at-most", "60", self.target, name)
        launchers = [subprocess.Popen(inside + [os.path.join(self.folder(n), "vornhale")], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for n in names]
        for p in launchers:
            self.addCleanup(p.kill)
        got = wait_for(lambda: (lambda s: s if all("opened" in s.get(n, {}) for n in names) else None)(
            StartQueue.starts(self, env)), 50, "not every set-up opened")
        opened = sorted(got[n]["opened"] for n in names)
        # The first: the kernel's averages say the machine was idle, and a
        # second of its own agrees.
        self.assertGreaterEqual(opened[0], 0.9, got)
        for before, after in zip(opened, opened[1:]):
            self.assertGreaterEqual(after - before, 4.9, got)  # settled again, a whole window after the last
            self.assertLess(after - before, 7.5, got)
        for n in names:
            self.assertEqual(got[n]["outcome"], "opened", got[n])


if __name__ == "__main__":
    unittest.main()
