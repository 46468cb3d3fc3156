"""vornhale-setup killed outright (SIGKILL) at every call that changes a
file, in adopt and in remove: at no moment do openbox's autostart script,
dex or systemd's generator start the adopted application twice, and one
remove afterwards leaves the autostart folders byte for byte as they were
before the adopt. And the way back once the package is gone: the script in
each adopted set-up's folder restores them just as well."""

import hashlib
import os
import re
import shutil
import subprocess
import unittest

from runners import OPENBOX_AUTOSTART, SYSTEMD_GENERATOR, starts_at_login
from setup_home import SetupTest

APP = "org.example.Sync"
# The calls that change a folder's contents; each is hit in turn.
CHANGING = ("mkdir", "mkdirat", "symlink", "symlinkat", "link", "linkat", "rename", "renameat", "renameat2",
            "unlink", "unlinkat", "rmdir")


def snapshot(*tops):
    """Every file under tops: its mode and a hash of its bytes, or a link's target."""
    out = {}
    for top in tops:
        for d, dirs, files in os.walk(top):
            for name in dirs + files:
                p = os.path.join(d, name)
                st = os.lstat(p)
                if os.path.islink(p):
                    body = "-> " + os.readlink(p)
                elif os.path.isdir(p):
                    body = "folder"
                else:
                    with open(p, "rb") as f:
                        body = hashlib.sha256(f.read()).hexdigest()
                out[p] = (st.st_mode, body)
    return out


CASES = ("user over system", "system", "link", "user")


class AutostartHome(SetupTest):
    def setUp(self):
        super().setUp()
        self.system = os.path.join(self.root, "xdg")
        self.env["XDG_CONFIG_DIRS"] = self.system
        self.autostart = os.path.join(self.home, ".config/autostart")
        self.app = self.write(os.path.join(self.root, "app.sh"), "#!/bin/sh\nexit 0\n", 0o755)

    def entry_text(self, who):
        return "[Desktop Entry]\nType=Application\nName=Sync\nExec=%s %s\n" % (self.app, who)

    def make_home(self, case):
        """The autostart folders before the adopt, for one case."""
        for d in (os.path.join(self.home, ".config"), os.path.join(self.home, ".local"), self.system):
            shutil.rmtree(d, ignore_errors=True)
        os.makedirs(self.autostart)
        os.makedirs(os.path.join(self.system, "autostart"))
        own = os.path.join(self.autostart, APP + ".desktop")
        system = os.path.join(self.system, "autostart", APP + ".desktop")
        if case in ("system", "user over system"):
            self.write(system, self.entry_text("system"))
        if case in ("user over system", "user"):
            self.write(own, self.entry_text("user"))
        if case == "link":
            self.write(os.path.join(self.root, "elsewhere.desktop"), self.entry_text("linked"))
            os.symlink("../../../elsewhere.desktop", own)

    def entries(self):
        return [os.path.join(self.autostart, APP + ".desktop"), os.path.join(self.system, "autostart", APP + ".desktop"),
                os.path.join(self.autostart, "vornhale-%s.desktop" % APP)]

    def setups(self):
        top = os.path.join(self.home, ".local/share/vornhale")
        return os.listdir(top) if os.path.isdir(top) else []


class RestoredWithoutThePackage(AutostartHome):
    def test_the_restore_script_puts_the_autostart_folders_back_byte_for_byte(self):
        for case in CASES:
            with self.subTest(case):
                self.make_home(case)
                before = snapshot(self.autostart, self.system)
                p = self.setup_cmd("adopt", APP, "2")
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertNotEqual(snapshot(self.autostart, self.system), before)
                # The package gone: neither program is there any more.
                gone = os.path.join(self.root, "gone")
                os.rename(self.bin, gone)
                try:
                    script = os.path.join(self.home, ".local/share/vornhale", APP, "restore.sh")
                    r = subprocess.run(["sh", script], env=self.env, capture_output=True, text=True, timeout=20)
                finally:
                    os.rename(gone, self.bin)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(snapshot(self.autostart, self.system), before)
                self.assertEqual(self.setups(), [])


@unittest.skipUnless(shutil.which("dex") and os.path.exists(OPENBOX_AUTOSTART) and os.path.exists(SYSTEMD_GENERATOR),
                     "dex, openbox or systemd missing")
class ChangedBehindItsBack(AutostartHome):
    def test_what_the_runners_really_do_is_what_list_and_check_say_and_adopt_again_heals(self):
        changes = [
            ("system", "hiding entry deleted", lambda: os.unlink(self.entries()[0])),
            ("system", "hiding entry un-hidden", lambda: self.write(
                self.entries()[0], open(self.entries()[0]).read().replace("Hidden=true", "Hidden=false"))),
            ("user", "the app made its entry again", lambda: self.write(self.entries()[0], self.entry_text("again"))),
        ]
        for case, change, do in changes:
            with self.subTest(change):
                self.make_home(case)
                self.assertEqual(self.setup_cmd("adopt", APP, "2").returncode, 0)
                do()
                self.assertEqual(starts_at_login(self.env, self.entries()), {"openbox": 2, "dex": 2, "systemd": 2})
                self.assertIn("starts twice", self.setup_cmd("list").stdout)
                self.assertEqual(self.setup_cmd("check", APP).returncode, 1)
                p = self.setup_cmd("adopt", APP, "3")
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(starts_at_login(self.env, self.entries()), {"openbox": 1, "dex": 1, "systemd": 1})
                self.assertNotIn("starts twice", self.setup_cmd("list").stdout)
                c = self.setup_cmd("check", APP)
                self.assertEqual(c.returncode, 0, c.stdout)


@unittest.skipUnless(shutil.which("strace") and shutil.which("dex") and os.path.exists(OPENBOX_AUTOSTART)
                     and os.path.exists(SYSTEMD_GENERATOR), "strace, dex, openbox or systemd missing")
class KilledAtEveryStep(AutostartHome):
    def traced_env(self):
        """The leak checker of a sanitizer build cannot run under a tracer."""
        asan = os.environ.get("ASAN_OPTIONS", "")
        return dict(self.env, ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")

    def calls(self, args):
        """How often the command makes each file-changing call, from a traced run."""
        log = os.path.join(self.root, "trace")
        p = subprocess.run(["strace", "-f", "-qq", "-o", log, "-e", "trace=" + ",".join(CHANGING), "vornhale-setup",
                            *args], env=self.traced_env(), capture_output=True, text=True, timeout=60)
        self.assertEqual(p.returncode, 0, p.stderr)
        counts = {}
        with open(log) as f:
            for line in f:
                m = re.match(r"(?:\d+ +)?(\w+)\(", line)
                if m and m.group(1) in CHANGING:
                    counts[m.group(1)] = counts.get(m.group(1), 0) + 1
        return counts

    def killed(self, args, call, n):
        return subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e",
                               "inject=%s:signal=SIGKILL:when=%d" % (call, n), "vornhale-setup", *args],
                              env=self.traced_env(), capture_output=True, text=True, timeout=60)

    def assert_never_twice(self, where):
        counts = starts_at_login(self.env, self.entries())
        self.assertLessEqual(max(counts.values()), 1, "%s: %s" % (where, counts))

    def assert_one_remove_restores(self, before, where):
        p = self.setup_cmd("remove", "--all")
        self.assertEqual(p.returncode, 0, "%s: %s" % (where, p.stderr))
        self.assertEqual(snapshot(self.autostart, self.system), before, where)
        self.assertEqual(self.setups(), [], where)

    def test_adopt_and_remove_killed_at_every_file_change(self):
        adopt, remove = ("adopt", APP, "2"), ("remove", APP)
        steps = 0
        for case in CASES[:3]:
            self.make_home(case)
            before = snapshot(self.autostart, self.system)
            adopt_calls = self.calls(adopt)
            remove_calls = self.calls(remove)
            self.assertEqual(snapshot(self.autostart, self.system), before, case)
            for verb, calls in (("adopt", adopt_calls), ("remove", remove_calls)):
                for call, times in sorted(calls.items()):
                    for n in range(1, times + 1):
                        where = "%s: %s killed at %s #%d" % (case, verb, call, n)
                        with self.subTest(where):
                            steps += 1
                            self.make_home(case)  # each step on its own, whatever the one before left
                            if verb == "remove":
                                self.assertEqual(self.setup_cmd(*adopt).returncode, 0)
                            p = self.killed(adopt if verb == "adopt" else remove, call, n)
                            self.assertNotEqual(p.returncode, 0, where + ": not killed")
                            self.assert_never_twice(where)
                            self.assert_one_remove_restores(before, where)
        self.assertGreater(steps, 20)

    def test_set_disable_and_enable_killed_at_every_file_change_leave_the_set_up_whole(self):
        self.make_home("system")
        before = snapshot(self.autostart, self.system)
        add = ("add", "later", "1", self.app)
        for verb, state in ((("set", "later", "5"), "ok"), (("disable", "later"), "disabled"),
                            (("enable", "later"), "ok")):
            self.assertEqual(self.setup_cmd(*add).returncode, 0)
            if verb[0] == "enable":
                self.setup_cmd("disable", "later")
            calls = self.calls(verb)
            self.assertTrue(calls, verb)
            self.assertEqual(self.setup_cmd("remove", "later").returncode, 0)
            for call, times in sorted(calls.items()):
                for n in range(1, times + 1):
                    where = "%s killed at %s #%d" % (verb[0], call, n)
                    with self.subTest(where):
                        self.make_home("system")
                        self.assertEqual(self.setup_cmd(*add).returncode, 0)
                        if verb[0] == "enable":
                            self.setup_cmd("disable", "later")
                        self.assertNotEqual(self.killed(verb, call, n).returncode, 0, where + ": not killed")
                        # The change is made or not: the set-up is whole either way.
                        listed = self.setup_cmd("list").stdout.splitlines()[1:]
                        self.assertEqual(len(listed), 1, where)
                        self.assertIn(listed[0].split("\t")[-1], ("ok", "disabled"), where)
                        # And the verb, run again, finishes the change.
                        self.assertEqual(self.setup_cmd(*verb).returncode, 0, where)
                        self.assertEqual(self.setup_cmd("list").stdout.splitlines()[1].split("\t")[-1], state, where)
                        self.assert_one_remove_restores(before, where)

    def test_add_killed_at_every_file_change_leaves_what_one_remove_clears(self):
        self.make_home("system")
        before = snapshot(self.autostart, self.system)
        add = ("add", "later", "1", self.app)
        calls = self.calls(add)
        self.assertTrue(calls)
        self.assertEqual(self.setup_cmd("remove", "later").returncode, 0)
        for call, times in sorted(calls.items()):
            for n in range(1, times + 1):
                where = "add killed at %s #%d" % (call, n)
                with self.subTest(where):
                    self.make_home("system")
                    self.assertNotEqual(self.killed(add, call, n).returncode, 0, where + ": not killed")
                    # Nothing, a leftover no list shows, or the set-up.
                    listed = self.setup_cmd("list").stdout.splitlines()[1:]
                    self.assertIn([line.split("\t")[0] for line in listed], ([], ["later"]), where)
                    self.assert_one_remove_restores(before, where)


if __name__ == "__main__":
    unittest.main()
