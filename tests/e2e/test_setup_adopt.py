"""vornhale-setup's adopt, check, --help and --version, driven as a user
would with a private HOME, and started by the real autostart runners:
GLib's `gio launch`, openbox's autostart script and systemd's generator."""

import json
import os
import pty
import unicodedata
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import RECORDER, wait_for
from identity import read_identity
from runners import OPENBOX_AUTOSTART, SYSTEMD_GENERATOR
from setup_home import SetupTest

APP_ID = "org.example.Sync"
DELAY = 2


def tree(top):
    """Every file under top with its bytes (or link target) and inode."""
    out = {}
    for d, _, files in os.walk(top):
        for f in files:
            p = os.path.join(d, f)
            st = os.lstat(p)
            if os.path.islink(p):
                body = os.readlink(p)
            else:
                with open(p, "rb") as fh:
                    body = fh.read()
            out[os.path.relpath(p, top)] = (body, st.st_ino)
    return out


class SetupVerbs(SetupTest):
    def setUp(self):
        super().setUp()
        self.system = os.path.join(self.root, "xdg")  # the desktop's autostart folders
        self.user_autostart = os.path.join(self.home, ".config/autostart")
        for d in (self.user_autostart, os.path.join(self.system, "autostart")):
            os.makedirs(d)
        self.env["XDG_CONFIG_DIRS"] = self.system
        self.app = self.write(os.path.join(self.root, "app.sh"), RECORDER, 0o755)

    def entry_text(self, extra=""):
        return ("[Desktop Entry]\nType=Application\nName=Sync\nExec=%s started-by-entry\n"
                "OnlyShowIn=GNOME;XFCE;\n%s" % (self.app, extra))

    def system_entry(self, name=APP_ID + ".desktop", text=None):
        return self.write(os.path.join(self.system, "autostart", name), text or self.entry_text())

    def generated_units(self):
        """What systemd's generator makes of the autostart folders: unit name -> text."""
        out = tempfile.mkdtemp(dir=self.root)
        subprocess.run([SYSTEMD_GENERATOR, out, out, out], env=self.env, check=True, capture_output=True)
        units = {}
        for f in os.listdir(out):
            if f.endswith(".service"):
                with open(os.path.join(out, f)) as fh:
                    units[f] = fh.read()
        return units

    def openbox_list(self):
        return subprocess.run([OPENBOX_AUTOSTART, "--list", "GNOME"], env=self.env, capture_output=True,
                              text=True, check=True).stdout

    def assert_started_once_after_the_delay(self, start):
        """The adopted application ran once, its own arguments intact, no
        sooner than the delay: the original, undelayed, would have come first."""
        t0 = time.time()
        started_process = start()
        got = wait_for(self.received, DELAY + 15, "the adopted application did not start")
        self.assertEqual(len(got), 1, got)
        started = float(got[0][0].split("=", 1)[1])
        self.assertGreaterEqual(started - t0, DELAY)
        self.assertEqual([l for l in got[0] if l.startswith("arg=")], ["arg=[started-by-entry]"])
        os.unlink(os.path.join(self.root, "received"))
        if isinstance(started_process, subprocess.Popen):
            self.assertEqual(started_process.wait(15), 0)

    def test_adopt_a_system_entry_each_runner_delays_it_and_remove_undoes_it(self):
        for tool in (OPENBOX_AUTOSTART, SYSTEMD_GENERATOR, shutil.which("gio")):
            if not tool or not os.path.exists(tool):
                self.skipTest("a runner is missing (scripts/setup.sh --tests installs them)")
        self.system_entry()
        before_home, before_units, before_openbox = tree(self.home), self.generated_units(), self.openbox_list()
        self.assertIn("app-%s@autostart.service" % APP_ID, before_units)

        p = self.setup_cmd("adopt", APP_ID + ".desktop", str(DELAY))
        self.assertEqual(p.returncode, 0, p.stderr)
        # The entry of the original's own name starts the set-up in its place.
        ours = os.path.join(self.user_autostart, APP_ID + ".desktop")
        link = os.path.join(self.home, ".local/share/vornhale", APP_ID, "vornhale")
        v = subprocess.run(["desktop-file-validate", ours], capture_output=True, text=True)
        self.assertEqual((v.returncode, v.stdout.strip()), (0, ""), v.stdout + v.stderr)

        # systemd: the unit of that name now starts the set-up, in the same desktops.
        units = self.generated_units()
        self.assertEqual(sorted(units), sorted(before_units))
        unit = units["app-%s@autostart.service" % APP_ID]
        condition = lambda text: re.search(r"^ExecCondition=.*$", text, re.M).group(0)
        self.assertEqual(condition(unit), condition(before_units["app-%s@autostart.service" % APP_ID]))
        exec_start = shlex.split(re.search(r"^ExecStart=[-:@+!]*(.*)$", unit, re.M).group(1))
        self.assertEqual(exec_start, [link])
        self.assert_started_once_after_the_delay(
            lambda: subprocess.Popen(exec_start, env=self.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True))

        # openbox: one entry of that name, ours, starting the set-up.
        listing = self.openbox_list()
        self.assertEqual(listing.count("[*] Sync"), 1, listing)
        self.assertEqual(listing.count("[ ]"), 0, listing)
        self.assertIn(ours, listing)
        self.assert_started_once_after_the_delay(
            lambda: subprocess.run([OPENBOX_AUTOSTART, "GNOME"], env=self.env, check=True, timeout=20))

        # GLib, as GNOME's and Xfce's sessions start an entry.
        self.assert_started_once_after_the_delay(
            lambda: subprocess.run(["gio", "launch", ours], env=self.env, check=True, timeout=20,
                                   capture_output=True))

        # list tells it apart; pausing keeps the desktops it starts in. (In a
        # desktop it is for: elsewhere list says a log-in will not start it.)
        self.assertIn("will not start here: its entry is not for this desktop", self.setup_cmd("list").stdout)
        gnome = dict(self.env, XDG_CURRENT_DESKTOP="GNOME")
        listed = self.setup_cmd("list", env=gnome).stdout
        self.assertRegex(listed, r"\n%s\t.*\tadopted from %s\.desktop\n" % (re.escape(APP_ID), re.escape(APP_ID)))
        self.assertEqual(self.setup_cmd("disable", APP_ID).returncode, 0)
        self.assertRegex(self.setup_cmd("list", env=gnome).stdout, r"\tdisabled, adopted from %s\.desktop\n" % re.escape(APP_ID))
        with open(ours) as f:
            text = f.read()
        self.assertIn("OnlyShowIn=GNOME;XFCE;\n", text)
        self.assertTrue(text.endswith("\nHidden=true\n"), text)
        # Nothing of that name starts: neither the set-up nor the original.
        self.assertNotIn("app-%s@autostart.service" % APP_ID, self.generated_units())
        self.assertEqual(self.setup_cmd("enable", APP_ID).returncode, 0)
        self.assertEqual(self.setup_cmd("list", env=gnome).stdout, listed)

        # And it is explained as the desktop entry it is.
        c = self.setup_cmd("check", APP_ID, env=gnome)
        self.assertEqual(c.returncode, 0, c.stdout)
        self.assertIn("Delay:     %d s (Delay=%d)" % (DELAY, DELAY), c.stdout)
        self.assertIn("a desktop entry, started by GLib", c.stdout)
        self.assertIn("Command:   Exec=%s started-by-entry" % self.app, c.stdout)

        r = self.setup_cmd("remove", APP_ID)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(tree(self.home), before_home)
        self.assertEqual(self.generated_units(), before_units)
        self.assertEqual(self.openbox_list(), before_openbox)

    def test_adopt_the_users_own_entry_keeps_it_beside_and_remove_puts_it_back(self):
        # The user's entry overrides a system one of the same name: once it is
        # in the set-up, the system one must not start in its place.
        self.system_entry()
        own = self.write(os.path.join(self.user_autostart, APP_ID + ".desktop"),
                         self.entry_text().replace("Name=Sync", "Name=My Sync"))
        before = tree(self.home)
        self.assertEqual(self.setup_cmd("adopt", APP_ID, str(DELAY)).returncode, 0)
        folder = os.path.join(self.home, ".local/share/vornhale", APP_ID)
        # The user's own file is kept, the same file, beside the entry of its
        # name, where no runner reads it and losing the set-up cannot take it.
        kept = os.path.join(self.user_autostart, "." + APP_ID + ".desktop.vornhale-original")
        self.assertEqual(os.stat(kept).st_ino, before[os.path.relpath(own, self.home)][1])
        self.assertEqual(sorted(self.generated_units()), ["app-%s@autostart.service" % APP_ID])
        self.assert_started_once_after_the_delay(
            lambda: subprocess.run(["gio", "launch", own], env=self.env, check=True, timeout=20, capture_output=True))
        # A file of the user's in the set-up keeps it, and the adoption, whole.
        self.write(os.path.join(folder, "notes"), "mine")
        during = tree(self.home)
        r = self.setup_cmd("remove", APP_ID)
        self.assertEqual(r.returncode, 1)
        self.assertIn('holds "notes"', r.stderr)
        self.assertEqual(tree(self.home), during)
        os.unlink(os.path.join(folder, "notes"))
        self.assertEqual(self.setup_cmd("remove", APP_ID).returncode, 0)
        self.assertEqual(tree(self.home), before)

        # Alone (no system entry behind it), the same.
        os.unlink(os.path.join(self.system, "autostart", APP_ID + ".desktop"))
        self.assertEqual(self.setup_cmd("adopt", APP_ID, "1").returncode, 0)
        self.assertEqual(sorted(os.listdir(self.user_autostart)), ["." + APP_ID + ".desktop.vornhale-original", APP_ID + ".desktop"])
        self.assertEqual(self.setup_cmd("remove", APP_ID).returncode, 0)
        self.assertEqual(tree(self.home), before)

    def test_every_verb_takes_the_set_up_by_what_it_was_adopted_as(self):
        self.system_entry("parcellite-startup.desktop",
                          "[Desktop Entry]\nType=Application\nName=Parcellite\nExec=%s parcellite\n" % self.app)
        self.assertEqual(self.setup_cmd("adopt", "Parcellite", "10").returncode, 0)
        for args in (("set", "Parcellite", "12"), ("check", "Parcellite"), ("disable", "Parcellite"),
                     ("enable", "parcellite-startup.desktop"), ("log", "Parcellite")):
            with self.subTest(args=args):
                p = self.setup_cmd(*args)
                self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
                if args[1] != "parcellite-startup":
                    self.assertIn('"%s" is the set-up "parcellite-startup"' % args[1], p.stderr)
        self.assertIn("Delay=12\n", open(os.path.join(self.home, ".local/share/vornhale/parcellite-startup",
                                                       "Vornhale.ini")).read())
        # A slip is refused with what it may have meant; log's too (exit 1).
        for args, code in ((("set", "parcelite-startup", "5"), 2), (("check", "Parcelite"), 2),
                           (("log", "parcelite-startup"), 1)):
            with self.subTest(args=args):
                p = self.setup_cmd(*args)
                self.assertEqual(p.returncode, code, p.stdout + p.stderr)
                self.assertIn('(did you mean "parcellite-startup"?)', p.stderr)
        p = self.setup_cmd("remove", "Parcellite")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(os.listdir(self.user_autostart), [])

    def test_list_is_aligned_in_a_terminal_tab_separated_in_a_pipe_and_json_for_scripts(self):
        self.system_entry("parcellite-startup.desktop",
                          "[Desktop Entry]\nType=Application\nName=Parcellite\nExec=%s parcellite\n" % self.app)
        self.assertEqual(self.setup_cmd("adopt", "Parcellite", "10").returncode, 0)
        self.assertEqual(self.setup_cmd("add", "日本語の同期", "5", self.app).returncode, 0)
        # A pipe: tabs, and the adopted row names the application, not our copy.
        piped = self.setup_cmd("list").stdout.splitlines()
        row = next(r for r in piped if r.startswith("parcellite-startup\t")).split("\t")
        self.assertEqual(row[2], "Parcellite (%s parcellite)" % self.app)
        # A terminal: each column starts at the same column on screen.
        master, slave = pty.openpty()
        with subprocess.Popen(["vornhale-setup", "list"], env=self.env, stdout=slave, stderr=subprocess.DEVNULL,
                              cwd=self.root) as p:
            os.close(slave)
            out = b""
            while True:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                out += chunk
            p.wait()
        os.close(master)
        lines = out.decode().replace("\r", "").split("\n\n")[0].splitlines()
        self.assertNotIn("\t", "".join(lines))
        def column_of(line, text):
            before = line[:line.index(text)]
            return sum(2 if unicodedata.east_asian_width(ch) in "WF" else 1 for ch in before)
        header = lines[0]
        for line in lines[1:]:
            wait = "10 s" if line.startswith("parcellite") else "5 s"
            self.assertEqual(column_of(line, wait), column_of(header, "WAIT"), lines)
            self.assertEqual(column_of(line, "Parcellite (" if wait == "10 s" else self.app),
                             column_of(header, "TARGET"), lines)
        # --json: one object a set-up.
        objects = [json.loads(line) for line in self.setup_cmd("list", "--json").stdout.splitlines()]
        adopted = next(o for o in objects if o["name"] == "parcellite-startup")
        self.assertEqual(adopted["application"], {"name": "Parcellite", "command": "%s parcellite" % self.app})
        self.assertEqual((adopted["delay"], adopted["adopted_from"]), (10, "parcellite-startup.desktop"))
        plain = next(o for o in objects if o["name"] == "日本語の同期")
        self.assertEqual((plain["target"], plain["application"], plain["state"]), (self.app, None, "ok"))

    def test_adopt_refuses_what_does_not_start_or_is_not_an_application(self):
        self.system_entry("hidden.desktop", self.entry_text("Hidden=true\n"))
        self.system_entry("off.desktop", self.entry_text("X-GNOME-Autostart-enabled=false\n"))
        self.system_entry("link.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=https://example.org/\n")
        self.system_entry("junk.desktop", "not an entry\n")
        self.system_entry()
        # A user entry hiding a system one: it is switched off already.
        self.system_entry("masked.desktop")
        self.write(os.path.join(self.user_autostart, "masked.desktop"), self.entry_text("Hidden=true\n"))
        self.assertEqual(self.setup_cmd("adopt", APP_ID, "3").returncode, 0)
        before = tree(self.root)
        cases = [
            (["hidden", "3"], "is hidden (Hidden=true)"),
            (["masked.desktop", "3"], "is hidden (Hidden=true)"),
            (["off", "3"], "is switched off (X-GNOME-Autostart-enabled=false)"),
            (["link", "3"], "is not an application (Type=Link)"),
            (["junk", "3"], "not a desktop entry"),
            (["org.example.Missing", "3"], "no autostart entry org.example.Missing.desktop"),
            (["../xdg/autostart/hidden", "3"], "is not in an autostart folder"),
            ([os.path.join(self.system, "autostart", "hidden.desktop"), "3"], "is hidden (Hidden=true)"),
            (["vornhale-" + APP_ID, "3"], "a set-up's own entry"),
            (["hidden", "0"], "SECONDS must be from 1"),
            (["hidden", "soon"], "SECONDS"),
            (["hidden"], "adopt needs ENTRY SECONDS"),
        ]
        for args, says in cases:
            with self.subTest(args=args):
                p = self.setup_cmd("adopt", *args)
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertIn(says, p.stderr)
                self.assertEqual(tree(self.root), before)
        # Adopting an adopted entry again puts its set-up right instead.
        p = self.setup_cmd("adopt", APP_ID, "4")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("now starts 4 s after log-in", p.stdout)

    def check_lines(self, out):
        """check's argument list, as a list."""
        return [shlex.split(m)[0] for m in re.findall(r"^ {11}\[\d+\] (.*)$", out, re.M)]

    def test_check_explains_delay_target_and_opening_by_the_programs_rules(self):
        # A desktop whose handler for text is known, and none for https.
        os.makedirs(os.path.join(self.home, ".local/share/applications"))
        self.write(os.path.join(self.home, ".config/mimeapps.list"),
                   "[Default Applications]\ntext/plain=org.example.Viewer.desktop\n")
        self.write(os.path.join(self.home, ".local/share/applications/org.example.Viewer.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\nMimeType=text/plain;\n")
        doc = self.write(os.path.join(self.root, "notes.txt"), "plain words\n")
        script = self.write(os.path.join(self.root, "job.sh"), "echo hi\n", 0o755)
        batch = self.write(os.path.join(self.root, "Job.cmd"), "echo hi\n")
        hidden = self.write(os.path.join(self.root, "hidden.desktop"), self.entry_text("Hidden=true\n"))
        cases = [
            ("Delay=10 ; seconds\nApplicationEXE=%s\nParams=a \"b c\"\n" % self.app, 0,
             ["Delay:     4 s (Delay='10 ; seconds' is not a whole number, so the default)",
              "Opened as: a program, started directly", "[1] 'a'", "[2] 'b c'", "it will be opened"]),
            ("Delay=$1F\nApplicationEXE=%s\n" % script, 0,
             ["31 s (Delay=$1F)", "a script without a #! line, run by /bin/sh", "[1] '%s'" % script]),
            ("Delay=7\nApplicationEXE=%s\nParams=x\n" % batch, 0, ["a .bat/.cmd file", "[2] 'x'"]),
            ("Delay=5\nApplicationEXE=%s\nParams=ignored\n" % doc, 0,
             ["a document, by the desktop's opener", "Handler:   org.example.Viewer.desktop (for text/plain)",
              "the parameters are not passed", "[1] '%s'" % doc]),
            ("Delay=5\nApplicationEXE=https://example.org/x\n", 1,
             ["a URL", "none set up for x-scheme-handler/https", "no application is set up to open it"]),
            ("Delay=0\nApplicationEXE=%s\n" % self.app, 1, ["arms nothing", "the delay arms no timer"]),
            ("Delay=-1\nApplicationEXE=%s\n" % self.app, 0, ["the interval wraps to 4294966296 ms, about 49.7 days"]),
            ("Delay=3\nApplicationEXE=%s\n" % hidden, 1, ["the desktop entry is hidden (Hidden=true)"]),
            ("Delay=3\nApplicationEXE=/no/such/thing\n", 1, ["nothing: it cannot be found", "No such file"]),
            ("Delay=3\nApplicationEXE=\n", 1, ["the target is empty"]),
            (None, 1, ["(none: every setting is its default)", "4 s (Delay is not set, so the default)",
                       "DelayEXE.bat'", "cannot be found"]),
        ]
        for i, (ini, code, says) in enumerate(cases):
            with self.subTest(ini=ini):
                folder = os.path.join(self.root, "case %d" % i)
                os.makedirs(folder)
                if ini is not None:
                    self.write(os.path.join(folder, "Vornhale.ini"), "[Timer]\n" + ini)
                p = self.setup_cmd("check", "case %d" % i)
                self.assertEqual(p.returncode, code, p.stdout + p.stderr)
                for line in says:
                    self.assertIn(line, p.stdout)
        p = self.setup_cmd("check", "no such folder")
        self.assertEqual(p.returncode, 2)
        self.assertIn('no set-up or folder named "no such folder"', p.stderr)

    def test_check_gives_the_arguments_the_program_really_passes(self):
        args = ["two words", '"quoted"', "back\\slash\\", "", "$HOME;*", "-n"]
        self.assertEqual(self.setup_cmd("add", "rec", "1", self.app, *args).returncode, 0)
        c = self.setup_cmd("check", "rec")
        self.assertEqual(c.returncode, 0, c.stdout)
        told = self.check_lines(c.stdout)
        self.assertEqual(told, [self.app] + args)
        entry = os.path.join(self.user_autostart, "vornhale-rec.desktop")
        subprocess.run(["gio", "launch", entry], env=self.env, check=True, timeout=20, capture_output=True)
        got = wait_for(self.received, 15, "the set-up started nothing")
        self.assertEqual([l for l in got[0] if l.startswith("arg=")], ["arg=[%s]" % a for a in told[1:]])

    def test_help_names_every_verb_with_an_example_and_version_is_the_identity(self):
        h = self.setup_cmd("--help")
        self.assertEqual((h.returncode, h.stderr), (0, ""))
        # Read whole on a terminal of 80 columns.
        self.assertEqual([line for line in h.stdout.splitlines() if len(line) > 80], [])
        usage = self.setup_cmd("no-such-verb")
        self.assertEqual(usage.returncode, 2)
        verbs = re.findall(r"vornhale-setup ([a-z]+)", usage.stderr)
        self.assertGreaterEqual(set(verbs), {"add", "adopt", "check", "list", "remove"})
        for verb in verbs:
            self.assertRegex(h.stdout, r"\n  vornhale-setup %s\b.*\n(      .+\n)+      Example: vornhale-setup %s\b"
                             % (verb, verb))
        v = self.setup_cmd("--version")
        self.assertEqual(v.stdout, "vornhale-setup (Vornhale) %s\n" % read_identity()[0]["Version"])


if __name__ == "__main__":
    unittest.main()
