"""The record of starts, seen from outside: the lines each run leaves in the
user's state folder (every outcome, the moments, the target's first window),
several runs at once, an unwritable folder, and vornhale-setup's log, list
and timeline over them. (The observer's full minute is in
test_records_observer.py.)"""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unicodedata
import unittest
import xml.etree.ElementTree as ElementTree

from harness import E2E, MARGIN, Descendants, c_helper, recorded_settings as settings, settings as plain_settings, wait_for
from setup_home import SetupTest


BUILD = os.environ.get("VORNHALE_BUILD_DIR") or os.path.join(os.path.dirname(__file__), "..", "..", "build")


def record_lines(env):
    """Every stored line of the record of starts, parsed, oldest first."""
    folder = os.path.join(env["XDG_STATE_HOME"], "vornhale")
    lines = []
    for name in ("starts.jsonl.1", "starts.jsonl"):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                lines += [json.loads(line) for line in f]
    return lines


def lines_of(env, setup, kind=None):
    return [j for j in record_lines(env) if j["setup"] == setup and (kind is None or j["kind"] == kind)]


class Records(E2E):
    SHARED_SERVER = "wm"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tray_tool = c_helper("tray_manager", "-lX11")

    def env(self, **more):
        return dict(self.x.env, XDG_SESSION_ID="e2e", **more)

    def launch_line(self, inst, env, timeout=10):
        return wait_for(lambda: (lines_of(env, inst.dir, "launch") or [None])[0], timeout, "no launch line")

    def test_each_outcome_leaves_one_line_with_its_moments(self):
        env = self.env()

        def opened(run, inst):
            self.assertEqual(run.proc.wait(15), 0)

        def failed(run, inst):
            run.window()
            run.dismiss_box()
            self.assertEqual(run.proc.wait(15), 1)

        def closed(run, inst):
            self.x.send_close(run.window())
            self.assertEqual(run.proc.wait(15), 0)

        def terminated(run, inst):
            run.window()
            time.sleep(0.3)  # shown and noted
            run.proc.send_signal(signal.SIGTERM)
            self.assertEqual(run.proc.wait(15), 0)

        def ceiling(run, inst):
            self.assertEqual(run.proc.wait(15), 0)

        cases = [
            ("opened", settings("%(target)s", 1), opened, "opened", None),
            ("failed", settings("/nonexistent/target", 1), failed, "failed", "Cannot open \"/nonexistent/target\""),
            ("closed", settings("%(target)s", 30), closed, "cancelled", "its window was closed"),
            ("SIGTERM during the delay", settings("%(target)s", 30), terminated, "cancelled", "ended by SIGTERM"),
            ("ceiling", settings("%(target)s", 1) + "WaitFor=tray\nMaxDelay=3\n", ceiling, "ceiling",
             "opened after 3 s without a tray"),
        ]
        for what, ini, act, outcome, reason in cases:
            with self.subTest(what):
                inst = self.install()
                target = inst.recorder()
                inst.write("Vornhale.ini", ini % {"target": target})
                run = self.start(self.x, inst, env=env)
                act(run, inst)
                line = self.launch_line(inst, env)
                self.assertEqual((line["outcome"], line["session"]), (outcome, "e2e"))
                if reason is None:
                    self.assertIsNone(line["reason"])
                else:
                    self.assertIn(reason, line["reason"])
                self.assertEqual(line["launcher"], run.proc.pid)
                self.assertLessEqual(line["started"], line["shown"])
                if outcome in ("opened", "ceiling"):
                    self.assertEqual(len(inst.wait_received()), 1)
                    self.assertIsInstance(line["pid"], int)
                    self.assertAlmostEqual(line["delay_over"] - line["shown"], 1, delta=MARGIN)
                    self.assertLessEqual(line["delay_over"], line["opened"])
                    waited = 3 if outcome == "ceiling" else 1
                    self.assertAlmostEqual(line["opened"] - line["shown"], waited, delta=MARGIN)
                else:
                    self.assertIsNone(line["opened"])
                    self.assertIsNone(line["pid"])
                self.assertEqual(len(lines_of(env, inst.dir, "launch")), 1)

    def test_each_condition_counts_from_when_it_held(self):
        env = self.env()
        tray = subprocess.Popen([self.tray_tool], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(tray.wait)
        self.addCleanup(tray.kill)
        self.assertEqual(tray.stdout.readline().strip(), "ready")
        inst = self.install()
        inst.write("Vornhale.ini", settings(inst.recorder(), 1) + "WaitFor=tray\nMaxDelay=60\n")
        run = self.start(self.x, inst, env=env)
        run.window()
        time.sleep(2.5)
        tray.stdin.write("take\n")
        tray.stdin.flush()
        self.assertEqual(tray.stdout.readline().split()[0], "owned")
        self.assertEqual(run.proc.wait(15), 0)
        line = self.launch_line(inst, env)
        self.assertEqual(list(line["waited"]), ["tray"])
        held = line["waited"]["tray"]
        self.assertGreaterEqual(held - line["delay_over"], 1.0)  # the tray came well after the delay
        self.assertLessEqual(held, line["opened"])
        self.assertLess(line["opened"] - held, 0.5)

    def test_the_targets_first_window_is_found_for_a_program_and_through_a_desktop_entry(self):
        env = self.env()
        inst = self.install()
        entry = inst.write("app.desktop", "[Desktop Entry]\nType=Application\nName=App\nExec=xmessage -name via-entry hi\n")
        for what, target, params, name in (("a program", "xmessage", "-name direct hi", "direct"),
                                           ("a desktop entry (a starter's pid)", entry, "", "via-entry")):
            with self.subTest(what), Descendants() as below:
                inst.write("Vornhale.ini", settings(target, 1, params))
                run = self.start(self.x, inst, env=env)
                self.assertEqual(run.proc.wait(15), 0)
                wid = int(wait_for(lambda: self.x.run("xdotool", "search", "--classname", name).split(), 10,
                                   "the target's window did not appear")[0])
                app_pid = wait_for(lambda: below.find("xmessage", "-name", name), 5, "no xmessage")[0]
                window = wait_for(lambda: lines_of(env, inst.dir, "window"), 10, "no window line")
                launch = [j for j in lines_of(env, inst.dir, "launch") if j["run"] == window[-1]["run"]][0]
                self.assertGreaterEqual(window[-1]["window"], launch["opened"])
                self.assertLess(window[-1]["window"] - launch["opened"], 5)
                # The pid is what the program started: the application itself,
                # or the starter GLib ran it from.
                self.assertEqual(launch["pid"] == app_pid, name == "direct")
                below.end(app_pid)
                wait_for(lambda: not self.x.run("xdotool", "search", "--classname", name).split(), 10, "still there")
                # Its end ends the observer, with its figures.
                end = wait_for(lambda: [j for j in lines_of(env, inst.dir, "target") if j["run"] == launch["run"]],
                               10, "no observer's last line")[0]
                self.assertEqual(end["impact"], "low")
                self.assertIsInstance(end["cpu_ms"], int)
                self.assertIsNotNone(end["ended"])
                for path in (os.path.join(inst.dir, "received"),):
                    if os.path.exists(path):
                        os.unlink(path)
                shutil.rmtree(os.path.join(env["XDG_STATE_HOME"], "vornhale"))

    def test_several_runs_at_once_each_write_one_whole_line(self):
        env = self.env()
        insts, runs = [], []
        for _ in range(6):
            inst = self.install()
            inst.write("Vornhale.ini", settings("/bin/true", 1))
            insts.append(inst)
            runs.append(self.start(self.x, inst, env=env))
        for run in runs:
            self.assertEqual(run.proc.wait(20), 0)
        for inst in insts:
            self.assertEqual([j["outcome"] for j in lines_of(env, inst.dir, "launch")], ["opened"])
        self.assertEqual(len({j["run"] for j in record_lines(env)}), len({j["setup"] for j in record_lines(env)}))

    def test_an_unwritable_record_is_said_once_and_the_launch_goes_on(self):
        blocker = tempfile.mkdtemp(prefix="vornhale-e2e-state-")
        self.addCleanup(shutil.rmtree, blocker, True)
        in_the_way = os.path.join(blocker, "state")
        with open(in_the_way, "w") as f:
            f.write("a file where the folder should be")
        inst = self.install()
        inst.write("Vornhale.ini", settings(inst.recorder(), 1))
        run = self.start(self.x, inst, env=self.env(XDG_STATE_HOME=in_the_way))
        self.assertEqual(run.wait(), 0)
        self.assertEqual(len(inst.wait_received()), 1)
        said = [line for line in run.stderr.splitlines() if line.startswith("vornhale: ")]
        self.assertEqual(len(said), 1, said)
        self.assertIn("not in the record of starts", said[0])


    def test_a_plain_settings_file_writes_nothing_and_starts_no_observer(self):
        def programs(inst):
            """The processes running inst's program (a launcher, an observer)."""
            own, found = os.path.realpath(os.path.join(inst.dir, "vornhale")), []
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    if os.readlink("/proc/%s/exe" % pid) == own:
                        found.append(int(pid))
                except OSError:
                    pass
            return found

        state_home = self.x.env["XDG_STATE_HOME"]
        state = os.path.join(state_home, "vornhale")

        def tree():
            return sorted(os.path.join(d, n) for d, dirs, files in os.walk(state_home) for n in dirs + files)
        for asks, kept in (("", False), ("[Vornhale]\nRecord=0\n", False), ("[Vornhale]\nRecord=1\n", True)):
            with self.subTest(asks=asks):
                shutil.rmtree(state, ignore_errors=True)
                inst = self.install()
                # A target that stays a while, so that an observer would still be watching it.
                target = inst.write("stays.sh", "#!/bin/sh\necho started >> \"$(dirname \"$0\")/received\"\nsleep 4\n", 0o755)
                inst.write("Vornhale.ini", asks + plain_settings(target, 1))
                before = tree()
                run = self.start(self.x, inst, env=self.env())
                self.assertEqual(run.proc.wait(15), 0)
                wait_for(lambda: os.path.exists(os.path.join(inst.dir, "received")), 10, "the target did not start")
                time.sleep(0.5)
                self.assertEqual(bool(programs(inst)), kept)  # the observer, once the launcher is gone
                if kept:
                    self.assertTrue(self.launch_line(inst, self.env()))
                else:
                    self.assertEqual(tree(), before)


class Reading(SetupTest):
    """log, list and timeline over set-ups that ran."""

    def test_log_list_and_timeline_show_the_last_starts(self):
        env = dict(self.env, XDG_SESSION_ID="e2e")
        self.add("backup", "1", self.target)
        self.add("broken", "1", self.write_target("gone.sh"))
        os.unlink(os.path.join(self.root, "gone.sh"))
        self.assertEqual(self.setup_cmd("run", "backup", env=env).returncode, 0)
        wait_for(lambda: [j for j in record_lines(env) if j["kind"] == "launch"], 20, "no line")
        self.assertEqual(self.setup_cmd("run", "--force", "broken", env=env).returncode, 0)

        def dismissed():
            for w in self.x.run("xdotool", "search", "--class", "Vornhale").split():
                if "DIALOG" in self.x.xprop("-id", w, "_NET_WM_WINDOW_TYPE"):
                    self.x.run("xdotool", "key", "--window", w, "Escape")
            return len([j for j in record_lines(env) if j["kind"] == "launch"]) == 2
        wait_for(dismissed, 20, "the failure was not recorded")

        log = self.setup_cmd("log", env=env)
        self.assertEqual(log.returncode, 0, log.stderr)
        rows = log.stdout.splitlines()
        self.assertTrue(rows[0].startswith("SET-UP"), rows)
        self.assertTrue(rows[1].startswith("broken"), "newest first: %s" % rows)
        self.assertIn("failed", rows[1])
        self.assertIn("delay 1.0 s", rows[2])
        self.assertIn("opened", rows[2])
        only = self.setup_cmd("log", "backup", "--json", env=env)
        lines = [json.loads(line) for line in only.stdout.splitlines()]
        self.assertTrue(lines and all(j["setup"] == "backup" for j in lines), only.stdout)
        self.assertIn("launch", [j["kind"] for j in lines])

        listed = self.setup_cmd("list", env=env).stdout
        table, last = listed.split("\n\n")
        self.assertRegex(table, r"\nbackup\t1 s\t.*\tok\n")
        self.assertRegex(last, r"^NAME\tLAST START\nbackup\topened \d\d:\d\d:\d\d, \d+\.\d s after log-in\n")
        self.assertRegex(last, r"\nbroken\tfailed \d\d:\d\d:\d\d, .*\(Cannot open .*\)\n$")

        svg = os.path.join(self.root, "login.svg")
        chart = self.setup_cmd("timeline", "--svg", svg, env=env)
        self.assertEqual(chart.returncode, 0, chart.stderr)
        self.assertIn("session e2e: 2 starts", chart.stdout)
        self.assertRegex(chart.stdout, r"backup +=+~*\|")  # the open may take a moment after the delay
        self.assertIn("opened", chart.stdout)
        root = ElementTree.parse(svg).getroot()
        self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
        texts = "".join(root.itertext())
        self.assertIn("backup", texts)
        self.assertIn("broken", texts)
        png = os.path.join(self.root, "login.png")
        subprocess.run(["rsvg-convert", svg, "-o", png], check=True)
        self.assertGreater(os.path.getsize(png), 1000)
        if os.environ.get("VORNHALE_KEEP_TIMELINE"):
            shutil.copy(png, os.environ["VORNHALE_KEEP_TIMELINE"])
        for args in (["log", "a", "b"], ["timeline", "--png"], ["log", "--csv"]):
            with self.subTest(args=args):
                self.assertEqual(self.setup_cmd(*args, env=env).returncode, 2)

    def test_a_start_is_in_the_record_while_it_waits_and_a_killed_one_is_said_so(self):
        env = dict(self.env, XDG_SESSION_ID="e2e")
        # The compositor never comes on this display: it waits to its ceiling.
        p = self.setup_cmd("add", "calc", "1", "--when", "compositor", "--at-most", "120", self.target, env=env)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.add("backup", "30", self.target)
        self.assertEqual(self.setup_cmd("run", "calc", env=env).returncode, 0)
        self.assertEqual(self.setup_cmd("run", "backup", env=env).returncode, 0)
        first = wait_for(lambda: [j for j in record_lines(env) if j["kind"] == "shown"] if
                         len([j for j in record_lines(env) if j["kind"] == "shown"]) == 2 else None,
                         20, "no first lines")
        calc = next(j for j in first if j["setup"] == "calc")
        self.assertEqual((calc["delay"], calc["wait_for"]), (1.0, ["compositor"]))
        self.assertAlmostEqual(calc["ceiling"] - calc["shown"], 120, delta=0.01)
        time.sleep(1.5)  # calc's delay is over; backup is in its own

        listed = self.setup_cmd("list", env=env).stdout
        self.assertRegex(listed, r"\ncalc\twaiting for compositor since \d\d:\d\d:\d\d \(ceiling in 1\d\d s\)\n")
        # A first line left by a boot before this one (the power cut while it
        # waited), whose launcher's pid is now this boot's program: not waiting.
        with open(os.path.join(env["XDG_STATE_HOME"], "vornhale", "starts.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(dict(calc, run="0123456789abcdef", setup="ghost", session="before-the-reboot",
                                    boot="00000000-0000-0000-0000-000000000000")) + "\n")
        self.assertRegex(self.setup_cmd("log", "ghost", env=env).stdout, r"\nghost .* killed ")
        self.assertEqual(calc["boot"], open("/proc/sys/kernel/random/boot_id").read().strip())
        self.assertRegex(listed, r"\nbackup\tin its delay since \d\d:\d\d:\d\d \(until \d\d:\d\d:\d\d\)\n")
        log = self.setup_cmd("log", env=env).stdout
        self.assertRegex(log, r"\ncalc .* delay 1\.0 s, then compositor \(waiting\) +waiting .*waiting for compositor since")
        chart = self.setup_cmd("timeline", env=env).stdout
        self.assertIn("session e2e: 2 starts", chart)
        self.assertRegex(chart, r"calc +=+~+ +waiting for compositor since")
        check = self.setup_cmd("check", "calc", env=env).stdout
        self.assertRegex(check, r"Now: +it is waiting now for compositor since \d\d:\d\d:\d\d \(ceiling in")

        # Killed with no chance to write its end: never "still waiting".
        os.kill(calc["launcher"], signal.SIGKILL)
        def gone(pid):
            try:
                with open("/proc/%d/stat" % pid) as f:
                    return f.read().rsplit(") ", 1)[1].startswith("Z")
            except FileNotFoundError:
                return True
        wait_for(lambda: gone(calc["launcher"]), 10, "not killed")
        listed = self.setup_cmd("list", env=env).stdout
        self.assertRegex(listed, r"\ncalc\tkilled before its end \(shown \d\d:\d\d:\d\d\)\n")
        # When its delay ended is not known: no "not over".
        self.assertRegex(self.setup_cmd("log", env=env).stdout, r"\ncalc +\S+ \S+ +- +killed ")
        self.assertRegex(self.setup_cmd("timeline", env=env).stdout, r"\ncalc +x? +killed before its end\n")
        self.assertNotIn("Now:", self.setup_cmd("check", "calc", env=env).stdout)
        backup = next(j for j in first if j["setup"] == "backup")
        os.kill(backup["launcher"], signal.SIGTERM)
        wait_for(lambda: lines_of(env, "backup", "launch"), 10, "backup wrote no end")
        # Seen from another log-in, the last starts say which log-in they were from.
        self.assertNotIn("not this one", self.setup_cmd("list", env=env).stdout)
        other = self.setup_cmd("list", env=dict(env, XDG_SESSION_ID="another")).stdout
        self.assertRegex(other, r"\nbackup\tcancelled .*\[log-in of \d{4}-\d\d-\d\d \d\d:\d\d:\d\d, not this one\]\n")

    def test_log_names_what_the_ceiling_cut_short_and_measures_the_first_minute(self):
        env = dict(self.env, XDG_SESSION_ID="e2e")
        sleeper = self.write_target("sleeper.sh", "#!/bin/sh\nexec sleep 20\n")
        p = self.setup_cmd("add", "slow", "1", "--when", "compositor,tray", "--at-most", "2", sleeper, env=env)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(self.setup_cmd("run", "slow", env=env).returncode, 0)
        wait_for(lambda: lines_of(env, "slow", "launch"), 15, "no launch line")
        row = wait_for(lambda: [r for r in self.setup_cmd("log", env=env).stdout.splitlines()
                                if r.startswith("slow ")], 10, "no row")[0]
        self.assertRegex(row, r"delay 1\.0 s, ceiling \+1\.\d s without (compositor, tray|a compositor or a tray)")
        self.assertRegex(row, r"  measuring  ")  # its target still runs: its first minute is being watched
        listed = self.setup_cmd("list", env=env).stdout
        self.assertRegex(listed, r"\nslow\tceiling \d\d:\d\d:\d\d")
        try:
            os.killpg(lines_of(env, "slow", "launch")[0]["pid"], signal.SIGTERM)
        except ProcessLookupError:
            pass

    def test_a_run_from_outside_a_graphical_session_is_no_log_in(self):
        self.add("backup", "1", self.target)
        for session in ("first", "second"):
            env = dict(self.env, XDG_SESSION_ID=session)
            self.assertEqual(self.setup_cmd("run", "backup", env=env).returncode, 0)
            wait_for(lambda: [j for j in record_lines(env) if j["kind"] == "launch" and j["session"] == session],
                     20, "no launch line")
        # From a terminal without a display: recorded, but no log-in.
        terminal = {k: v for k, v in self.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_ID")}
        self.assertEqual(self.setup_cmd("run", "backup", env=terminal).returncode, 0)
        wait_for(lambda: len([j for j in record_lines(self.env) if j["kind"] == "launch"]) == 3, 20, "no third line")
        lines = [j for j in record_lines(self.env) if j["kind"] == "launch"]
        self.assertEqual([j["graphical"] for j in lines], [True, True, False])
        self.assertTrue(lines[2]["session"].startswith("unix-"), lines[2])

        env = dict(self.env, XDG_SESSION_ID="second")
        chart = self.setup_cmd("timeline", env=env).stdout
        self.assertIn("session second: 1 start", chart)
        # Inside a log-in, timeline draws that one, though another was written after it.
        self.assertIn("session first: 1 start",
                      self.setup_cmd("timeline", env=dict(self.env, XDG_SESSION_ID="first")).stdout)
        # The terminal's run is the last start: list says it was no log-in's.
        last = self.setup_cmd("list", env=env).stdout.splitlines()[-1]
        self.assertRegex(last, r"^backup\topened .*\[from outside a graphical session\]$")
        listed = self.setup_cmd("timeline", "--list", env=env).stdout.splitlines()
        self.assertEqual([r.split()[0] for r in listed], ["N", "1", "2"], listed)
        self.assertRegex(listed[1], r"^1 +\d{4}-\d\d-\d\d \d\d:\d\d:\d\d +second +1$")
        self.assertRegex(listed[2], r"^2 +.* +first +1$")
        self.assertIn("session first: 1 start", self.setup_cmd("timeline", "--at", "2", env=env).stdout)
        day = listed[1].split()[1]
        self.assertIn("session second", self.setup_cmd("timeline", "--at", day, env=env).stdout)
        missing = self.setup_cmd("timeline", "--at", "9", env=env)
        self.assertEqual(missing.returncode, 2)
        self.assertIn("there is no log-in 9: the record holds 2 log-ins", missing.stderr)
        # log: every start; --login, one log-in's.
        self.assertEqual(len(self.setup_cmd("log", env=env).stdout.splitlines()), 1 + 3 + 1)
        one = self.setup_cmd("log", "--login", "2", "--json", env=env).stdout.splitlines()
        self.assertTrue(one and all(json.loads(line)["session"] == "first" for line in one), one)
        # A set-up with a start in another log-in only: none in this one, not none yet.
        self.add("solo", "1", self.target)
        with open(os.path.join(env["XDG_STATE_HOME"], "vornhale", "starts.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(dict(lines[0], run="0123456789abcdef", setup="solo")) + "\n")
        self.assertEqual(self.setup_cmd("log", "solo", "--login", "1", env=env).stdout,
                         "No starts recorded for solo in that log-in (timeline --list).\n")

    def test_a_document_counts_from_its_handing_over_and_the_verdict_is_a_phase_of_its_own(self):
        # An opener that stays in the foreground while its viewer runs, as
        # xdg-open does under a plain window manager.
        bin_dir = os.path.join(self.root, "opener-bin")
        os.makedirs(bin_dir)
        with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
            f.write("#!/bin/sh\nxmessage -name doc-viewer \"$1\" &\nwait\n")
        os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
        env = dict(self.env, XDG_SESSION_ID="e2e", PATH=bin_dir + ":" + self.env["PATH"])
        doc = self.write(os.path.join(self.root, "notes.txt"), "notes\n")
        self.assertEqual(self.setup_cmd("add", "notes", "1", doc, env=env).returncode, 0)
        t0 = time.monotonic()
        with subprocess.Popen(["vornhale-setup", "run", "--wait", "notes"], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, cwd=self.root) as p:
            out = p.stdout.read()
            self.assertEqual(p.wait(20), 0, out)
        took = time.monotonic() - t0
        self.addCleanup(subprocess.run, ["pkill", "-f", "xmessage -name doc-viewer"])
        self.assertIn("notes: its target's window is up", out)
        self.assertLess(took, 1 + 4, "run --wait waited for the opener's verdict: %s" % out)
        launch = wait_for(lambda: lines_of(env, "notes", "launch"), 20, "no launch line")[0]
        window = wait_for(lambda: lines_of(env, "notes", "window"), 10, "no window line")[0]["window"]
        self.assertLess(launch["opened"], window, "the open was recorded after its window")
        self.assertGreater(launch["verdict"], window, "the verdict came after the window: a phase of its own")
        self.assertLess(launch["opened"] - launch["delay_over"], 1)
        chart = self.setup_cmd("timeline", env=env).stdout
        self.assertRegex(chart, r"notes +=+[|*][-*:]*:[-*:]* .*the opener's verdict")
        self.assertNotRegex(chart, r"notes +=+~")  # no wait for conditions it does not have

    def test_log_and_timeline_keep_their_columns_and_draw_any_name(self):
        # Starts as the record holds them, under the names a set-up (any
        # script) or a program's folder (anything) may have.
        names = ["backup", "Резервное копирование", "日本語の同期", "/opt/<script>alert(1)</script>",
                 "/opt/\uffff\ufffe not characters", "/opt/a\x1b[31m red", "/opt/" + "long " * 40]
        folder = os.path.join(self.env["XDG_STATE_HOME"], "vornhale")
        os.makedirs(folder, mode=0o700)
        with open(os.path.join(folder, "starts.jsonl"), "w", encoding="utf-8") as f:
            for i, name in enumerate(names):
                f.write(json.dumps({"run": "r%d" % i, "kind": "launch", "setup": name, "session": "e2e",
                                    "login": "2026-12-16T08:00:00.000+00:00", "started": 1.0 + i, "shown": 1.1 + i,
                                    "delay_over": 5.1 + i, "waited": {}, "opened": 5.2 + i, "pid": None,
                                    "outcome": "opened", "reason": None}) + "\n")

        def width(text):
            return sum(0 if unicodedata.combining(c) else 2 if unicodedata.east_asian_width(c) in "WF" else 1
                       for c in text)

        def after_columns(line, columns):
            """What line shows from the given terminal column on."""
            shown = 0
            for i, c in enumerate(line):
                if shown >= columns:
                    return line[i:]
                shown += width(c)
            return ""

        log = self.setup_cmd("log")
        self.assertEqual(log.returncode, 0, log.stderr)
        header, *rows = log.stdout.splitlines()[:len(names) + 1]
        started = width(header[:header.index("STARTED")])
        for row in rows:
            with self.subTest(log=row):
                self.assertRegex(after_columns(row, started), r"^2026-12-16 \d\d:\d\d:\d\d  delay")

        chart = self.setup_cmd("timeline")
        self.assertEqual(chart.returncode, 0, chart.stderr)
        rows = [line for line in chart.stdout.splitlines() if "  opened " in line]
        self.assertEqual(len(rows), len(names), chart.stdout)
        for row in rows:
            with self.subTest(timeline=row):
                # Each name's label takes 16 columns and a blank; the bar, 60.
                self.assertRegex(after_columns(row, 17), r"^[ =~|*x-]{60}  opened ")
                self.assertNotIn("\ufffd", row[:row.index("  opened ")])  # no character cut in two

        svg = os.path.join(self.root, "names.svg")
        self.assertEqual(self.setup_cmd("timeline", "--svg", svg).returncode, 0)
        root = ElementTree.parse(svg).getroot()
        self.assertEqual([e for e in root.iter() if e.tag.endswith("script")], [])
        texts = "".join(root.itertext())
        for shown in ("<script>alert(1)</script>", "Резервное копирование", "日本語の同期", "a\\x1b[31m red"):
            self.assertIn(shown, texts)
        subprocess.run(["rsvg-convert", svg, "-o", os.path.join(self.root, "names.png")], check=True)


class Chains(SetupTest):
    """WaitFor=after:NAME: a set-up that waits for another's target to be up."""

    def launches(self, env, name):
        return [j for j in record_lines(env) if j["kind"] == "launch" and j["setup"] == name]

    def test_after_holds_once_the_other_targets_window_is_up_and_never_when_it_failed(self):
        env = dict(self.env, XDG_SESSION_ID="chain")
        self.add("vpn", "1", "xmessage", "-name", "chain-vpn", "up")
        p = self.setup_cmd("add", "mail", "1", "--when", "after:vpn", "--at-most", "30", self.target, env=env)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(self.setup_cmd("run", "mail", env=env).returncode, 0)
        time.sleep(2.5)  # mail's delay is over: it waits for vpn
        self.assertEqual(self.received(), [])
        self.assertEqual(self.setup_cmd("run", "vpn", env=env).returncode, 0)
        got = self.wait_received(1, timeout=20)
        self.assertEqual(len(got), 1, "\n".join(json.dumps(j) for j in record_lines(env)))
        vpn_window = wait_for(lambda: [j["window"] for j in record_lines(env)
                                       if j["setup"] == "vpn" and j["kind"] == "window"], 10, "no window")[0]
        mail = wait_for(lambda: self.launches(env, "mail"), 10, "no line for mail")[0]
        self.assertEqual(mail["outcome"], "opened")
        # (Two processes' figures, each to the millisecond, may differ by one.)
        self.assertGreaterEqual(mail["waited"]["after:vpn"], vpn_window - 0.002)
        self.assertLess(mail["opened"] - vpn_window, 1.0)
        check = self.setup_cmd("check", "mail", env=env)
        self.assertRegex(check.stdout, r"after:vpn.*held: vpn opened .* after log-in, ready .* \(its first window\)")
        pid = [j["pid"] for j in self.launches(env, "vpn")][0]
        os.kill(pid, signal.SIGTERM)

        # A set-up that failed is never waited out: the ceiling names it.
        self.add("broken", "1", self.write_target("gone.sh"))
        os.unlink(os.path.join(self.root, "gone.sh"))
        self.assertEqual(self.setup_cmd("set", "mail", "1", "--when", "after:broken", "--at-most", "4",
                                        env=env).returncode, 0)
        self.assertEqual(self.setup_cmd("run", "--force", "broken", env=env).returncode, 0)
        self.assertEqual(self.setup_cmd("run", "mail", env=env).returncode, 0)

        def dismissed():
            for w in self.x.run("xdotool", "search", "--class", "Vornhale").split():
                if "DIALOG" in self.x.xprop("-id", w, "_NET_WM_WINDOW_TYPE"):
                    self.x.run("xdotool", "key", "--window", w, "Escape")
            return len(self.launches(env, "mail")) == 2
        wait_for(dismissed, 20, "mail did not end")
        second = self.launches(env, "mail")[1]
        self.assertEqual((second["outcome"], second["reason"]), ("ceiling", "opened after 4 s without broken"))
        check = self.setup_cmd("check", "mail", env=env)
        self.assertRegex(check.stdout, r"after:broken.*not now: broken failed \(Cannot open")

    def test_chains_that_wait_on_themselves_and_unknown_names_are_refused(self):
        for name in ("a", "b", "c"):
            self.add(name, "5", self.target)
        self.assertEqual(self.setup_cmd("set", "b", "5", "--when", "after:a").returncode, 0)
        self.assertEqual(self.setup_cmd("set", "c", "5", "--when", "after:b,tray").returncode, 0)
        for args, says in [
            (["set", "a", "5", "--when", "after:a"], '"a" cannot wait for itself'),
            (["set", "a", "5", "--when", "after:b"], '"a" would wait for itself: it waits for b, which waits for a'),
            (["set", "a", "5", "--when", "network,after:c"],
             '"a" would wait for itself: it waits for c, which waits for b, which waits for a'),
            (["add", "d", "5", "--when", "after:B", self.target], 'no set-up named "B" to wait for (after:B); did you mean "b"?'),
            (["add", "d", "5", "--when", "after:zzz", self.target], 'no set-up named "zzz"'),
            (["add", "d", "5", "--when", "after:", self.target], "a set-up's name is needed"),
        ]:
            with self.subTest(args=args):
                p = self.setup_cmd(*args)
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertIn(says, p.stderr)
        # Nothing was changed by a refusal; a chain without a loop is fine.
        with open(os.path.join(self.folder("a"), "Vornhale.ini")) as f:
            self.assertNotIn("WaitFor", f.read())
        self.assertEqual(self.setup_cmd("add", "d", "5", "--when", "after:c", self.target).returncode, 0)

        # Removing a set-up others wait for is allowed, and said: they now
        # open only at their ceiling, which list and check tell too.
        p = self.setup_cmd("remove", "b")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("c waits for after:b, which now never holds: it opens only at its ceiling", p.stderr)
        self.assertNotIn("d waits", p.stderr)
        rows = {line.split("\t")[0]: line.split("\t")[-1] for line in self.setup_cmd("list").stdout.splitlines()}
        self.assertEqual(rows["c"], "waits for b, which is no set-up: opens at its ceiling")
        self.assertEqual(rows["d"], "ok")
        check = self.setup_cmd("check", "c")
        self.assertEqual(check.returncode, 0, check.stdout)
        self.assertIn("after:b names no set-up (removed?): it never holds, so the target opens at the ceiling",
                      check.stdout)


if __name__ == "__main__":
    unittest.main()
