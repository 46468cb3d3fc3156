"""vornhale-setup's readiness options: --when and --at-most written as the
program reads them, shown by list, explained by check with what holds right
now, refused when unknown."""

import os
import re
import subprocess
import time
import unittest

from harness import c_helper
from setup_home import SetupTest


class SetupReadiness(SetupTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tray_tool = c_helper("tray_manager")

    def settings(self, name):
        with open(os.path.join(self.folder(name), "Vornhale.ini")) as f:
            return f.read()

    def test_options_written_listed_changed_and_dropped(self):
        p = self.add("late", "3", "--when", "tray,Network", "--at-most", "90", self.target, "--when", "x")
        self.assertIn("late: then waits for tray, network, at most 90 s from the start", p.stdout)
        text = self.settings("late")
        self.assertIn("WaitFor=tray,network\n", text)
        self.assertIn("MaxDelay=90\n", text)
        self.assertIn("Params=--when x\n", text, "the target's own arguments were read as options")
        lines = self.setup_cmd("list").stdout.splitlines()
        self.assertEqual(lines[1].split("\t")[:2], ["late", "3 s, then tray,network (at most 90 s)"])
        p = self.setup_cmd("set", "late", "5", "--when", "settled")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("WaitFor=settled\n", self.settings("late"))
        p = self.setup_cmd("set", "late", "5", "--when", "none")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertNotIn("WaitFor", self.settings("late"))
        self.assertNotIn("MaxDelay", self.settings("late"))
        self.assertEqual(self.setup_cmd("list").stdout.splitlines()[1].split("\t")[1], "5 s")

    def test_unknown_condition_is_refused_naming_the_accepted_ones(self):
        for args in (["add", "x", "3", "--when", "trays", self.target], ["set", "x", "3", "--when", "wifi"],
                     ["adopt", "org.example.A", "3", "--when", "tray,,dbus"]):
            with self.subTest(args=args):
                p = self.setup_cmd(*args)
                self.assertEqual(p.returncode, 2)
                self.assertIn("--when takes tray, network, settled", p.stderr)
        self.assertFalse(os.path.exists(self.folder("x")))

    def test_check_says_what_holds_now(self):
        self.add("ready", "2", "--when", "tray,network", "--at-most", "30", self.target)
        ns = ["unshare", "-n"] if os.geteuid() == 0 else []
        check = lambda: subprocess.run(ns + ["vornhale-setup", "check", "ready"], env=self.env,
                                       capture_output=True, text=True, timeout=30).stdout
        out = check()
        self.assertIn("tray: none now", out)
        if ns:
            self.assertIn("network: none now (no default route)", out)
        self.assertIn("Ceiling:   30 s from the start", out)
        tray = subprocess.Popen([self.tray_tool], env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                text=True)
        self.addCleanup(tray.wait)
        self.addCleanup(tray.kill)
        tray.stdout.readline()
        tray.stdin.write("take\n")
        tray.stdin.flush()
        tray.stdout.readline()
        self.assertRegex(check(), r"tray: held by tray_manager \(process \d+\)")
        if ns:
            routed = subprocess.run(
                ns + ["sh", "-c", "ip link set lo up && ip route add default dev lo && exec vornhale-setup check ready"],
                env=self.env, capture_output=True, text=True, timeout=30).stdout
            self.assertIn("network: held: a default route via lo", routed)

    def test_zero_seconds_only_with_conditions(self):
        p = self.setup_cmd("add", "plain", "0", self.target)
        self.assertEqual(p.returncode, 2)
        self.assertIn("with --when, 0 waits for the conditions alone", p.stderr)
        self.assertFalse(os.path.exists(self.folder("plain")))
        self.add("ready", "0", "--when", "tray,bus:org.freedesktop.secrets", self.target)
        text = self.settings("ready")
        self.assertIn("Delay=0\n", text)
        self.assertIn("WaitFor=tray,bus:org.freedesktop.secrets\n", text)
        self.assertEqual(self.setup_cmd("list").stdout.splitlines()[1].split("\t")[1],
                         "0 s, then tray,bus:org.freedesktop.secrets (at most 120 s)")
        out = self.setup_cmd("check", "ready").stdout
        self.assertIn("Delay:     0 s (Delay=0): no fixed wait, only the conditions below", out)
        self.assertIn("Result:    it will be opened", out)
        # 0 keeps the conditions it has: they are what it waits for alone.
        p = self.setup_cmd("set", "ready", "0")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("WaitFor=tray,bus:org.freedesktop.secrets\n", self.settings("ready"))
        # Refused only for one that would wait for nothing.
        self.add("plain2", "5", self.target)
        p = self.setup_cmd("set", "plain2", "0")
        self.assertEqual(p.returncode, 2, p.stdout)
        self.assertIn("0 waits for the conditions alone", p.stderr)
        self.assertEqual(self.setup_cmd("set", "ready", "0", "--when", "none").returncode, 2)
        p = self.setup_cmd("set", "ready", "0", "--when", "mount:/media/backup")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("WaitFor=mount:/media/backup\n", self.settings("ready"))

    def complete(self, *words, env=None):
        """What bash completion offers for the last of words, split as
        readline splits a line (a colon is a word of its own, and what is
        offered replaces only what follows the last one)."""
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "doc",
                              "vornhale-setup.bash-completion")
        if not os.path.exists("/usr/share/bash-completion/bash_completion"):
            self.skipTest("bash-completion is not installed (scripts/setup.sh --tests installs it)")
        line = " ".join(("vornhale-setup",) + words)
        split = ["vornhale-setup", *words[:-1], *[w for w in re.split("(:)", words[-1]) if w]]
        if words[-1] == "":
            split.append("")
        body = ('source /usr/share/bash-completion/bash_completion; source "$1"; COMP_LINE=$2; shift 2; '
                'COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_POINT=${#COMP_LINE}; '
                '_vornhale_setup vornhale-setup "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"; '
                'printf "%s\\n" "${COMPREPLY[@]}"')
        p = subprocess.run(["bash", "-c", body, "bash", script, line, *split], env=env or self.env,
                           capture_output=True, text=True, timeout=20)
        return [w for w in p.stdout.splitlines() if w]

    def completed_word(self, typed, offered):
        """The argument the shell makes of typed completed with offered."""
        line = typed[:typed.rfind(":") + 1] + offered
        return subprocess.run(["bash", "-c", "printf %s " + line], capture_output=True, text=True).stdout

    def test_completion_offers_every_condition(self):
        self.assertEqual(self.complete("add", "x", "5", "--when", ""),
                         ["tray", "network", "settled", "compositor", "turn", "bus:", "mount:", "after:", "none"])
        self.assertEqual(self.complete("adopt", "x", "0", "--when", "turn", "--at"), ["--at-most", "--at-once"])
        self.assertEqual(self.complete("set", "x", "0", "--when", "tray,co"), ["tray,compositor"])
        self.add("my vpn", "2", self.target)
        os.makedirs(os.path.join(self.root, "media", "backup disk, old", "in it"))
        disk = self.root + "/media/backup\\\\040disk\\\\054\\\\040old"  # as the line shows it
        # What is offered, put on the line, is a condition vornhale-setup takes.
        for name, typed, offered, condition in [
                ("a", "tray,after:my", "my\\\\040vpn", "after:my\\040vpn"),
                ("b", "tray,mount:" + self.root + "/media/b", disk,
                 "mount:" + self.root + "/media/backup\\040disk\\054\\040old"),
                ("c", "tray,mount:" + disk + "/i", disk + "/in\\\\040it",
                 "mount:" + self.root + "/media/backup\\040disk\\054\\040old/in\\040it")]:
            with self.subTest(typed):
                self.assertEqual(self.complete("add", name, "5", "--when", typed), [offered])
                word = self.completed_word(typed, offered)
                self.assertEqual(self.setup_cmd("add", name, "5", "--when", word, self.target).returncode, 0)
                self.assertIn("WaitFor=tray," + condition + "\n", self.settings(name))
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(bus.wait)
        self.addCleanup(bus.kill)
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS=bus.stdout.readline().strip())
        self.assertEqual(self.complete("add", "x", "5", "--when", "bus:org.freedesktop.D", env=env),
                         ["org.freedesktop.DBus"])

    def test_completion_offers_what_help_names(self):
        # Each verb --help lists, and each option its usage line names, is
        # offered where the verb takes it (after none, one or two words).
        help_text = self.setup_cmd("--help").stdout
        usages = re.findall(r"^  vornhale-setup ([a-z]+) (.*)$", help_text, re.M)
        self.assertGreaterEqual(len(usages), 10, help_text)
        self.assertEqual(sorted(self.complete("")), sorted([v for v, _ in usages] + ["--help", "--version"]))
        for verb, usage in usages:
            for option in sorted(set(re.findall(r"--[a-z-]+", usage))):
                with self.subTest(verb=verb, option=option):
                    self.assertTrue(any(option in self.complete(verb, *before, "--")
                                        for before in ((), ("x",), ("x", "5"))), usage)

    def test_check_ends_on_a_display_that_never_answers(self):
        self.add("ready", "2", "--when", "tray", self.target)
        display = self.silent_display()
        started = time.monotonic()
        p = subprocess.run(["vornhale-setup", "check", "ready"], env=dict(self.env, DISPLAY=display),
                           capture_output=True, text=True, timeout=40)
        self.assertLess(time.monotonic() - started, 15)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stderr, 'vornhale-setup: display "%s" does not answer\n' % display)
        # What was said before the display was asked (for the splash, before
        # the conditions) stays said.
        self.assertIn("Delay:     2 s (Delay=2)\n", p.stdout)

    def test_check_survives_a_tray_that_comes_and_goes(self):
        """The owner may go between check's look at the selection and its
        look at the owner's window: no X error may end check."""
        self.add("ready", "2", "--when", "tray,compositor", "--at-most", "30", self.target)
        flickers = [subprocess.Popen([self.tray_tool, "--flicker", name], env=self.env, stdout=subprocess.PIPE,
                                     text=True) for name in ("_NET_SYSTEM_TRAY_S0", "_NET_WM_CM_S0")]
        for f in flickers:
            self.addCleanup(f.wait)
            self.addCleanup(f.kill)
            self.assertEqual(f.stdout.readline().strip(), "ready")
        checks = [subprocess.Popen(["vornhale-setup", "check", "ready"], env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True) for _ in range(30)]
        for c in checks:
            out, err = c.communicate(timeout=60)
            self.assertEqual((c.returncode, err), (0, ""), out)
            self.assertRegex(out, r"tray: (held by|none now)")
            self.assertNotRegex(out, r"held by (the )?window \d|0x[0-9a-f]+")


if __name__ == "__main__":
    unittest.main()
