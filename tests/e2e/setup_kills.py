"""What the kill tables share: a home with the autostart folders of each
kind of entry adopt takes, an adoption as an earlier version of
vornhale-setup left it, and vornhale-setup killed outright (SIGKILL, by
strace) at each call that changes a file, judged by the real runners:
openbox's autostart script, dex and systemd's generator."""

import hashlib
import os
import re
import shutil
import subprocess

from runners import starts_at_login
from setup_home import SetupTest

APP = "org.example.Sync"
# The calls that change a folder's contents; each is hit in turn.
CHANGING = ("mkdir", "mkdirat", "symlink", "symlinkat", "link", "linkat", "rename", "renameat", "renameat2",
            "unlink", "unlinkat", "rmdir")
# The kinds of entry adopt takes.
CASES = ("user over system", "system", "link", "user")
# What desktops' autostart dialogs write into a user entry they switch off,
# then on again: GNOME's and MATE's X-GNOME-Autostart-enabled (which only
# their own sessions honour: openbox's script, dex and systemd's generator
# start the entry all the same), Xfce's and KDE's Hidden (key, off, on,
# whether every runner here honours off).
DIALOG_SWITCHES = (("X-GNOME-Autostart-enabled", "false", "true", False), ("Hidden", "true", "false", True))

# A key set in an entry by GLib's key-file writer, as a dialog sets it
# (every other line kept as it was); the system's python, which has GLib.
SET_KEY = """
import sys, gi
gi.require_version("GLib", "2.0")
from gi.repository import GLib
kf = GLib.KeyFile()
kf.load_from_file(sys.argv[1], GLib.KeyFileFlags.KEEP_COMMENTS | GLib.KeyFileFlags.KEEP_TRANSLATIONS)
kf.set_value("Desktop Entry", sys.argv[2], sys.argv[3])
kf.save_to_file(sys.argv[1])
"""


def set_key(path, key, value):
    subprocess.run(["/usr/bin/python3", "-c", SET_KEY, path, key, value], check=True)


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


class AutostartHome(SetupTest):
    def setUp(self):
        super().setUp()
        self.system = os.path.join(self.root, "xdg")
        self.env["XDG_CONFIG_DIRS"] = self.system
        self.autostart = os.path.join(self.home, ".config/autostart")
        self.app = self.write(os.path.join(self.root, "app.sh"), "#!/bin/sh\nexit 0\n", 0o755)

    def read(self, path):
        with open(path) as f:
            return f.read()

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

    def earlier_adoption(self, delay=2):
        """The adoption of APP as an earlier version of vornhale-setup made
        it, file for file: its folder (0755) with the link, the settings, the
        record and the original (a user's own entry moved in, or a copy of
        the system's); vornhale-APP.desktop starting it; a hiding entry over
        a system one."""
        folder = os.path.join(self.home, ".local/share/vornhale", APP)
        link = os.path.join(folder, "vornhale")
        at = os.path.join(self.autostart, APP + ".desktop")
        system = os.path.join(self.system, "autostart", APP + ".desktop")
        user, user_link, has_system = os.path.lexists(at), os.path.islink(at), os.path.exists(system)
        os.makedirs(folder, mode=0o755)
        os.chmod(os.path.dirname(folder), 0o755)
        os.symlink(os.path.join(self.bin, "vornhale"), link)
        copy = os.path.join(folder, APP + ".desktop")
        target = os.path.realpath(at) if user_link else copy
        self.write(os.path.join(folder, "Vornhale.ini"),
                   "; Written by vornhale-setup.\n[Timer]\nDelay=%d\nApplicationEXE=%s\nParams=\n" % (delay, target))
        self.write(os.path.join(folder, "Adopted.ini"),
                   "; Written by vornhale-setup adopt: what remove puts back.\n[Adopted]\nEntry=%s.desktop\n"
                   "Moved=%d\nHid=%d\n" % (APP, user, not user or has_system))
        self.write(os.path.join(folder, "restore.sh"), "#!/bin/sh\n# an earlier version's\n")
        if user:
            os.rename(at, copy)
        else:
            shutil.copyfile(system, copy)
        assert " " in link and not any(c in link for c in "\"'\\$`%")  # quoted as below
        self.write(self.entries()[2],
                   "[Desktop Entry]\nType=Application\nName=Vornhale: %s\nComment=A delayed start set up with "
                   "vornhale-setup\nTryExec=%s\nExec=\"%s\"\nIcon=vornhale\nTerminal=false\nNoDisplay=true\n"
                   % (APP, link, link))
        if not user or has_system:
            self.write(at, "[Desktop Entry]\nType=Application\nName=Sync\nComment=Hidden by vornhale-setup: started "
                           "after a delay by vornhale-%s.desktop\nExec=true\nHidden=true\n"
                           "X-Vornhale-Adopted-By=%s\n" % (APP, APP))
        listed = self.setup_cmd("list").stdout.splitlines()[1:]
        # An adopted row names the application the entry it opens starts.
        assert len(listed) == 1 and listed[0].startswith("%s\t%d s\tSync (" % (APP, delay)) and \
            listed[0].endswith(")\t\tadopted from %s.desktop" % APP), listed

    def entries(self):
        return [os.path.join(self.autostart, APP + ".desktop"), os.path.join(self.system, "autostart", APP + ".desktop"),
                os.path.join(self.autostart, "vornhale-%s.desktop" % APP)]

    def setups(self):
        top = os.path.join(self.home, ".local/share/vornhale")
        return os.listdir(top) if os.path.isdir(top) else []


class KillSteps(AutostartHome):
    def traced_env(self):
        """The leak checker of a sanitizer build cannot run under a tracer."""
        asan = os.environ.get("ASAN_OPTIONS", "")
        return dict(self.env, ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")

    def points(self, args, names):
        """Where a fault can be injected into args on the home as it is:
        each (call, n), its nth call of one of names, as a traced run shows
        them (the home is left as that run left it)."""
        log = os.path.join(self.root, "trace")
        p = subprocess.run(["strace", "-f", "-qq", "-o", log, "-e", "trace=" + ",".join(names), "vornhale-setup",
                            *args], env=self.traced_env(), capture_output=True, text=True, timeout=60)
        self.assertEqual(p.returncode, 0, p.stderr)
        counts = {}
        with open(log) as f:
            for line in f:
                m = re.match(r"(?:\d+ +)?(\w+)\(", line)
                if m and m.group(1) in names:
                    counts[m.group(1)] = counts.get(m.group(1), 0) + 1
        self.assertTrue(counts, args)
        return [(call, n) for call, times in sorted(counts.items()) for n in range(1, times + 1)]

    def injected(self, args, call, n, fault):
        """args run with fault (strace's, as signal=SIGKILL or error=EIO) at its nth call of call."""
        return subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e",
                               "inject=%s:%s:when=%d" % (call, fault, n), "vornhale-setup", *args],
                              env=self.traced_env(), capture_output=True, text=True, timeout=60)

    def killed(self, args, call, n):
        return self.injected(args, call, n, "signal=SIGKILL")

    def assert_never_twice(self, where):
        counts = starts_at_login(self.env, self.entries())
        self.assertLessEqual(max(counts.values()), 1, "%s: %s" % (where, counts))

    def assert_once_or_check_says_why(self, where):
        """No runner starts it twice; every runner starts it once, or check
        fails saying why."""
        counts = starts_at_login(self.env, self.entries())
        self.assertLessEqual(max(counts.values()), 1, "%s: %s" % (where, counts))
        if min(counts.values()) == 1:
            return
        c = self.setup_cmd("check", APP)
        self.assertNotEqual(c.returncode, 0, "%s: %s\n%s" % (where, counts, c.stdout))
        self.assertIn("it will fail: ", c.stdout, "%s: %s" % (where, counts))

    def assert_one_remove_restores(self, before, where):
        p = self.setup_cmd("remove", "--all")
        self.assertEqual(p.returncode, 0, "%s: %s" % (where, p.stderr))
        self.assertEqual(snapshot(self.autostart, self.system), before, where)
        self.assertEqual(self.setups(), [], where)

    def kill_every_step(self, label, prepare, args):
        """args run killed at each of its file-changing calls, each time on
        a home prepare() makes: never two starts, once or a check that
        fails saying why, and one remove --all leaves the autostart folders
        as they were before prepare. Returns how many kill points there were."""
        prepare()
        steps = 0
        for call, n in self.points(args, CHANGING):
            where = "%s killed at %s #%d" % (label, call, n)
            with self.subTest(where):
                steps += 1
                before = prepare()
                p = self.killed(args, call, n)
                self.assertNotEqual(p.returncode, 0, where + ": not killed")
                self.assert_once_or_check_says_why(where)
                self.assert_one_remove_restores(before, where)
        return steps
