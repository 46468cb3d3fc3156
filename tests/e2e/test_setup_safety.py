"""vornhale-setup makes nothing that can be hijacked, lost or silently dead:
names and paths every log-in runner reads alike, delays the program
honours, parameters that can arrive, creation and removal that cannot be
raced or redirected, entries that wait while the program is gone, and only
the real program linked."""

import fcntl
import os
import random
import shutil
import signal
import subprocess
import time
import unittest

from runners import RUNNERS, gio_launch, openbox_list, start_at_login, systemd_generate
from setup_home import SetupTest


def settings_folder(path):
    """A folder of the user's, not a set-up, holding a settings file."""
    os.makedirs(path)
    with open(os.path.join(path, "Vornhale.ini"), "w") as f:
        f.write("[Vornhale]\nDelay=5\n")
    return path


class Names(SetupTest):
    def test_refused_names_and_data_folders_change_nothing(self):
        before = self.tree()
        names = ["a$(touch pwned)", 'a"b', "a\\b", "a`id`", "a;b", "a/b", "50%", "-x", ".x", "", "line\nbreak",
                 "tab\there", "é" * 26, "ok\u200bzero-width"]
        for name in names:
            with self.subTest(name=name):
                p = self.setup_cmd("add", name, "1", self.target)
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertIn("letters, digits, spaces and - _ .", p.stderr)
                self.assertEqual(self.tree(), before)
        # Not UTF-8: the argument as bytes.
        p = subprocess.run([b"vornhale-setup", b"add", b"caf\xe9", b"1", self.target.encode()], env=self.env,
                           capture_output=True, cwd=self.root)
        self.assertEqual(p.returncode, 2)
        self.assertIn(b"not valid UTF-8", p.stderr)
        # Data folders whose path a runner would read as commands or lines.
        for data in ["/tmp/xd\nExec=/tmp/evil\nX-A=", os.path.join(self.root, "d$(touch pwned)"),
                     os.path.join(self.root, 'q"uote'), os.path.join(self.root, "back\\slash")]:
            with self.subTest(data=data):
                p = self.setup_cmd("add", "n", "1", self.target, env=dict(self.env, XDG_DATA_HOME=data))
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertIn("XDG_DATA_HOME", p.stderr)
                self.assertFalse(os.path.lexists(data))
                self.assertEqual(self.tree(), before)
        self.assertFalse(os.path.exists(os.path.join(self.root, "pwned")))

    def test_the_longest_and_oddest_allowed_names_start_under_every_runner(self):
        # 50 bytes of two-byte letters: systemd escapes each byte, and the
        # unit name must still fit.
        names = ["é" * 25, "Ωmega 日本語 ٣ x", "trailing. space "]
        for name in names:
            self.add(name, "1", self.target, name)
        for count, runner in enumerate(RUNNERS, 1):
            with self.subTest(runner=runner):
                # One openbox run starts every entry of the home.
                for name in names[:1] if runner == "openbox" else names:
                    self.assertIsNone(start_at_login(runner, self.entry(name), self.env))
                got = self.wait_received(count * len(names))
                self.assertEqual(sorted(self.args_of(r)[0] for r in got[-len(names):]), sorted(names))


class Delays(SetupTest):
    def test_only_delays_the_program_honours(self):
        before = self.tree()
        cases = [("0", "wait for ever"), ("000", "wait for ever"), ("-1", "negative"), ("-0", "whole number"),
                 ("4294968", "wraps"), ("99999999999", "wraps"), ("1.5", "whole number"), ("", "whole number"),
                 ("+3", "whole number"), (" 3", "whole number"), ("٣", "whole number")]
        for seconds, says in cases:
            with self.subTest(seconds=seconds):
                p = self.setup_cmd("add", "n", seconds, self.target)
                self.assertEqual(p.returncode, 2)
                self.assertIn("from 1 to 4294967", p.stderr)
                self.assertIn(says, p.stderr)
                self.assertEqual(self.tree(), before)
        self.add("longest", "4294967", self.target)
        self.assertIn("longest\t4294967 s\t", self.setup_cmd("list").stdout)


class Targets(SetupTest):
    def test_parameters_only_where_they_can_arrive(self):
        doc = self.write_target("notes.txt", "text", 0o644)
        refused = [("https://example.org/x", "a URL"), (doc, "a document"), (self.root, "a document or folder")]
        before = self.tree()
        for target, kind in refused:
            with self.subTest(target=target):
                p = self.setup_cmd("add", "n", "5", target, "page")
                self.assertEqual(p.returncode, 2)
                self.assertIn(kind, p.stderr)
                self.assertIn("parameters would never arrive", p.stderr)
                self.assertEqual(self.tree(), before)
        # Without parameters each is fine; programs, scripts and entries take them.
        for n, target in enumerate(["https://example.org/x", doc]):
            self.add("plain%d" % n, "5", target)
        script = self.write_target("job.bat", "echo\n", 0o644)
        app = self.write_target("app.desktop", "[Desktop Entry]\nType=Application\nName=A\nExec=true %F\n", 0o644)
        for n, target in enumerate([self.target, script, app]):
            self.add("with%d" % n, "5", target, "x y")

    def test_a_file_that_looks_like_a_url_is_a_file(self):
        self.write_target("backup:daily")
        self.add("file", "1", "backup:daily", "arg")
        self.add("url", "1", "mailto:someone@example.org")
        listed = self.setup_cmd("list").stdout
        self.assertIn("\t" + os.path.join(self.root, "backup:daily") + "\t", listed)
        self.assertIn("\tmailto:someone@example.org\t", listed)
        self.assertIsNone(start_at_login("gio", self.entry("file"), self.env))
        self.assertEqual(self.args_of(self.wait_received(1)[0]), ["arg"])

    def test_bare_desktop_entry_names_are_found_as_glib_finds_them(self):
        data = os.path.join(self.home, ".local/share")
        apps = os.path.join(data, "applications")
        os.makedirs(os.path.join(apps, "org"))
        entry = "[Desktop Entry]\nType=Application\nName=Notes\nExec=\"%s\" %%F\n" % self.target
        # A user's own entry, and one in a subfolder, whose id is the path
        # with "-" for "/".
        for path in ("org.example.Notes.desktop", "org/example-Sub.desktop"):
            with open(os.path.join(apps, path), "w") as f:
                f.write(entry)
        self.add("notes", "1", "org.example.Notes.desktop", "/tmp/a file")
        self.add("sub", "1", "org-example-Sub.desktop")
        listed = self.setup_cmd("list").stdout
        self.assertIn("\t" + os.path.join(apps, "org.example.Notes.desktop") + "\t", listed)
        self.assertIn("\t" + os.path.join(apps, "org/example-Sub.desktop") + "\t", listed)
        p = self.setup_cmd("add", "none", "1", "org.example.Missing.desktop")
        self.assertEqual(p.returncode, 2)
        self.assertIn("application folders", p.stderr)
        self.assertIsNone(start_at_login("gio", self.entry("notes"), self.env))
        self.assertEqual(self.args_of(self.wait_received(1)[0]), ["/tmp/a file"])


class Races(SetupTest):
    def test_two_adds_of_one_name_leave_one_whole_set_up(self):
        other = self.write_target("other.sh")
        for trial in range(40):
            name = "race%d" % trial
            procs = [subprocess.Popen(["vornhale-setup", "add", name, "1", t], env=self.env, cwd=self.root,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                     for t in (self.target, other)]
            codes = sorted(p.wait(20) for p in procs)
            for p in procs:
                p.stderr.close()
            self.assertEqual(codes, [0, 2], trial)
            folder = self.folder(name)
            self.assertEqual(sorted(os.listdir(folder)), ["Vornhale.ini", "vornhale"], trial)
            self.assertTrue(os.path.isfile(self.entry(name)), trial)

    def test_two_sets_racing_into_a_cycle_never_make_one(self):
        # Each is fine alone; together they would wait for each other.
        self.add("a", "1", self.target)
        self.add("b", "1", self.target)

        def waits(name):
            with open(os.path.join(self.folder(name), "Vornhale.ini")) as f:
                return "after:" in f.read()

        made = 0
        for trial in range(20):
            procs = [subprocess.Popen(["vornhale-setup", "set", x, "--when", "after:" + y], env=self.env, cwd=self.root,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                     for x, y in (("a", "b"), ("b", "a"))]
            codes = sorted(p.wait(20) for p in procs)
            says = [p.stderr.read() for p in procs]
            for p in procs:
                p.stderr.close()
            self.assertEqual(codes, [0, 2], (trial, says))
            self.assertTrue(any("would wait for itself" in x for x in says), says)
            self.assertEqual(sorted((waits("a"), waits("b"))), [False, True], trial)
            made += 1
            c = [self.setup_cmd("check", n).returncode for n in ("a", "b")]
            self.assertEqual(c, [0, 0], trial)
            for n in ("a", "b"):
                self.assertEqual(self.setup_cmd("set", n, "--when", "none").returncode, 0)
        self.assertEqual(made, 20)

    def test_add_racing_remove_all_leaves_a_whole_set_up_or_nothing(self):
        # remove --all may take the folder while add is filling it: add
        # must see that and undo, never report a set-up that is half gone
        # nor blame the user's input.
        seen = set()
        for trial in range(50):
            name = "race%d" % trial
            procs = [subprocess.Popen(args, env=self.env, cwd=self.root, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, text=True)
                     for args in (["vornhale-setup", "add", name, "1", self.target],
                                  ["vornhale-setup", "remove", "--all"])]
            add_code = procs[0].wait(20)
            procs[1].wait(20)
            says = procs[0].stderr.read()
            for p in procs:
                p.stderr.close()
            seen.add(add_code)
            self.assertIn(add_code, (0, 1), (trial, says))
            folder, entry = self.folder(name), self.entry(name)
            self.assertEqual(os.path.lexists(folder), os.path.lexists(entry), (trial, add_code, says))
            if os.path.lexists(folder):
                self.assertEqual(sorted(os.listdir(folder)), ["Vornhale.ini", "vornhale"], trial)
            # Nothing but whole set-ups, and no temporary files, stay behind.
            self.assertEqual([n for n in os.listdir(os.path.dirname(entry)) if not n.endswith(".desktop")], [])
        self.assertIn(0, seen)


class Signals(SetupTest):
    def test_a_signal_during_a_change_gives_whole_and_reported_or_nothing(self):
        # SIGTERM at every moment of add, set and disable: a change made
        # whole is reported and ends with 0; otherwise nothing changed and
        # the signal ends the command.
        outcomes = set()
        # The signal lands anywhere from before the work to after it, however
        # slow this build starts.
        started = time.monotonic()
        self.add("base", "5", self.target)
        span = time.monotonic() - started
        for trial in range(60):
            name = "sig%d" % trial
            verb = [["add", name, "1", self.target], ["set", "base", str(trial + 2)],
                    ["disable", "base"] if trial % 2 else ["enable", "base"]][trial % 3]
            before = self.tree()
            p = subprocess.Popen(["vornhale-setup", *verb], env=self.env, cwd=self.root, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
            time.sleep(random.uniform(0, span * 1.2))
            p.send_signal(signal.SIGTERM)
            out, err = p.communicate(timeout=20)
            outcomes.add(p.returncode)
            self.assertIn(p.returncode, (0, -signal.SIGTERM), (verb, err))
            if p.returncode == 0:
                self.assertTrue(out.strip(), verb)
                if verb[0] == "add":
                    self.assertEqual(sorted(os.listdir(self.folder(name))), ["Vornhale.ini", "vornhale"])
                    self.assertTrue(os.path.isfile(self.entry(name)))
            elif verb[0] == "add":
                self.assertEqual(self.tree(), before, verb)
        self.assertIn(0, outcomes)

    def test_remove_clears_temporaries_a_killed_command_left(self):
        self.add("kept", "5", self.target)
        autostart = os.path.dirname(self.entry("kept"))
        names = {".vornhale-setup-Ab3_-z": None, ".vornhale-setup-held00": None, ".vornhale-setup-toolong": None,
                 ".other-Ab3_-z": None}
        for n in names:
            with open(os.path.join(autostart, n), "w") as f:
                f.write("[Desktop Entry]\n")
        # One that someone holds locked goes all the same: no command of
        # ours writes while another holds the change lock, and a lock another
        # user could take must not keep a leftover.
        held = open(os.path.join(autostart, ".vornhale-setup-held00"))
        fcntl.flock(held, fcntl.LOCK_EX)
        self.addCleanup(held.close)
        for args in (["remove", "nobody"], ["remove", "--all"]):
            with self.subTest(args=args):
                self.setup_cmd(*args)
                self.assertEqual(sorted(n for n in os.listdir(autostart) if n.startswith(".")),
                                 [".other-Ab3_-z", ".vornhale-setup-toolong"])
                for n in (".vornhale-setup-Ab3_-z", ".vornhale-setup-held00"):
                    with open(os.path.join(autostart, n), "w") as f:
                        f.write("again")


class Reports(SetupTest):
    def listed(self):
        p = self.setup_cmd("list")
        self.assertEqual(p.returncode, 0, p.stderr)
        return p, {f[0]: f[1:] for f in (line.split("\t") for line in p.stdout.splitlines()[1:])}

    def test_strays_are_no_set_ups_and_values_are_printed_escaped(self):
        self.add("real", "5", self.target, "tab\there", "esc\x1b[31m", "c1\u009b")
        autostart = os.path.dirname(self.entry("real"))
        setups = os.path.dirname(self.folder("real"))
        strays = [os.path.join(autostart, "vornhale-..desktop"), os.path.join(autostart, "vornhale-...desktop"),
                  os.path.join(setups, "Vornhale.ini")]
        for path in strays:
            with open(path, "w") as f:
                f.write("[Desktop Entry]\n[Vornhale]\nDelay=3\n")
        p, rows = self.listed()
        self.assertEqual(list(rows), ["real"])
        self.assertEqual(rows["real"][2], "\"tab\\there\" esc\\x1b[31m c1\\u009b")
        self.assertNotIn("\x1b", p.stdout)
        self.assertNotIn("\u009b", p.stdout)
        self.assertIn('skipped ".."', p.stderr)
        self.assertIn('skipped "."', p.stderr)
        p = self.setup_cmd("remove", "--all")
        self.assertEqual((p.returncode, p.stdout), (0, "removed real\n"), p.stderr)
        self.assertTrue(all(os.path.isfile(path) for path in strays))

    def test_a_replaced_program_or_an_odd_home_is_reported_as_such(self):
        self.add("swapped", "5", self.target)
        # For later: a set-up whose folder becomes a link.
        victim = settings_folder(os.path.join(self.root, "victim"))
        self.add("linked", "5", self.target)
        program = os.path.join(self.bin, "vornhale")
        os.unlink(program)
        shutil.copy("/bin/true", program)
        _, rows = self.listed()
        self.assertIn("program is not vornhale", rows["swapped"][3])
        p = self.setup_cmd("run", "swapped")
        self.assertEqual(p.returncode, 1)
        self.assertIn("program is not vornhale", p.stderr)
        env = {k: v for k, v in self.env.items() if not k.startswith("XDG_")}
        for verb in (["list"], ["set", "swapped", "9"], ["remove", "swapped"], ["disable", "swapped"]):
            with self.subTest(verb=verb):
                p = self.setup_cmd(*verb, env=dict(env, HOME="relative/home"))
                self.assertEqual(p.returncode, 1)
                self.assertIn('HOME is not an absolute path ("relative/home")', p.stderr)
        # A set-up folder that is a link: refused, and said why.
        shutil.rmtree(self.folder("linked"))
        os.symlink(victim, self.folder("linked"))
        p = self.setup_cmd("set", "linked", "9")
        self.assertEqual(p.returncode, 1)
        self.assertIn("is not a real folder (a link", p.stderr)
        self.assertNotIn("Success", p.stderr)
        with open(os.path.join(victim, "Vornhale.ini")) as f:
            self.assertEqual(f.read(), "[Vornhale]\nDelay=5\n")


class Removal(SetupTest):
    def victim(self):
        """A folder of the user's holding files named like a set-up's."""
        victim = os.path.join(self.root, "precious")
        os.makedirs(victim)
        for n in ("Vornhale.ini", "vornhale", "notes"):
            with open(os.path.join(victim, n), "w") as f:
                f.write("mine")
        return victim

    def test_remove_never_follows_a_link_or_takes_what_it_did_not_make(self):
        victim = self.victim()
        setups = os.path.dirname(self.folder("x"))
        os.makedirs(setups)
        os.symlink(victim, self.folder("linked"))
        self.add("foreign", "5", self.target)
        with open(os.path.join(self.folder("foreign"), "diary.txt"), "w") as f:
            f.write("mine")
        self.add("linkedini", "5", self.target)
        os.unlink(os.path.join(self.folder("linkedini"), "Vornhale.ini"))
        os.symlink(os.path.join(victim, "Vornhale.ini"), os.path.join(self.folder("linkedini"), "Vornhale.ini"))
        for name, says in [("linked", "not a folder"), ("foreign", "diary.txt"), ("linkedini", "Vornhale.ini")]:
            with self.subTest(name=name):
                before = self.tree()
                p = self.setup_cmd("remove", name)
                self.assertEqual(p.returncode, 1)
                self.assertIn(says, p.stderr)
                self.assertEqual(self.tree(), before)
        self.assertEqual(sorted(os.listdir(victim)), ["Vornhale.ini", "notes", "vornhale"])
        # Everything else goes with --all; what was refused stays whole.
        self.add("plain", "5", self.target)
        p = self.setup_cmd("remove", "--all")
        self.assertEqual(p.returncode, 1)
        self.assertIn("removed plain", p.stdout)
        self.assertFalse(os.path.lexists(self.folder("plain")) or os.path.lexists(self.entry("plain")))
        self.assertTrue(os.path.isfile(self.entry("foreign")))
        self.assertEqual(sorted(os.listdir(victim)), ["Vornhale.ini", "notes", "vornhale"])

    def test_remove_all_takes_every_set_up_and_stray_entry(self):
        for n in ("one", "two words"):
            self.add(n, "5", self.target)
        os.unlink(os.path.join(self.folder("one"), "vornhale"))  # half a set-up still goes
        shutil.rmtree(self.folder("two words"))  # an entry left alone
        p = self.setup_cmd("remove", "--all")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(sorted(p.stdout.splitlines()), ["removed one", "removed two words"])
        self.assertEqual(os.listdir(os.path.join(self.home, ".config/autostart")), [])
        self.assertEqual(os.listdir(os.path.dirname(self.folder("x"))), [])
        self.assertEqual(self.setup_cmd("remove", "--all").returncode, 0)


class Program(SetupTest):
    def test_while_the_program_is_gone_every_runner_skips_the_set_up(self):
        self.add("gone", "1", self.target)
        entry = self.entry("gone")
        program = os.path.join(self.bin, "vornhale")
        os.rename(program, program + ".away")  # the package removed
        self.assertNotEqual(gio_launch(entry, self.env).returncode, 0)
        self.assertIn("cannot be loaded", start_at_login("gio", entry, self.env))
        self.assertIn("TryExec", openbox_list(self.env)[entry])
        units, log = systemd_generate(self.env)
        self.assertNotIn(entry, units)
        self.assertIn("TryExec", log)
        os.rename(program + ".away", program)  # and installed again
        for count, runner in enumerate(RUNNERS, 1):
            with self.subTest(runner=runner):
                self.assertIsNone(start_at_login(runner, entry, self.env))
                self.assertEqual(len(self.wait_received(count)), count)

    def test_only_this_program_beside_the_commands_own_file_is_linked(self):
        # Started through a link elsewhere, beside which lies another
        # "vornhale": the link's folder does not count.
        elsewhere = os.path.join(self.root, "elsewhere")
        os.makedirs(elsewhere)
        os.symlink(os.path.join(self.bin, "vornhale-setup"), os.path.join(elsewhere, "vornhale-setup"))
        shutil.copy("/bin/false", os.path.join(elsewhere, "vornhale"))
        p = self.setup_cmd("add", "via link", "5", self.target, command=os.path.join(elsewhere, "vornhale-setup"))
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(os.readlink(os.path.join(self.folder("via link"), "vornhale")),
                         os.path.join(self.bin, "vornhale"))
        # Whatever else sits beside the command under the program's name is refused.
        before = self.tree()
        for impostor in ("/bin/false", os.path.join(self.bin, "vornhale-setup")):
            with self.subTest(impostor=impostor):
                os.unlink(os.path.join(self.bin, "vornhale"))
                shutil.copy(impostor, os.path.join(self.bin, "vornhale"))
                p = self.setup_cmd("add", "n", "5", self.target)
                self.assertEqual(p.returncode, 1)
                self.assertIn("is not the vornhale program", p.stderr)
                self.assertEqual(self.tree(), before)


class Trust(SetupTest):
    """Folders another user can change are refused, as ssh refuses them."""

    NOBODY = 65534

    def shared(self, name, mode, owner=0):
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        os.chown(path, owner, -1)
        os.chmod(path, mode)
        return path

    def test_every_verb_refuses_folders_others_can_change(self):
        self.add("mine", "5", self.target)
        verbs = [("add", "n", "5", self.target), ("set", "mine", "9"), ("run", "mine"), ("disable", "mine"),
                 ("enable", "mine"), ("remove", "mine"), ("remove", "--all"), ("adopt", "org.example.A", "5")]
        setups = os.path.dirname(self.folder("mine"))
        autostart = os.path.dirname(self.entry("mine"))
        nobodys = self.shared("nobodys", 0o777, self.NOBODY)
        linked = os.path.join(self.root, "linked home")
        os.makedirs(linked)
        os.symlink(os.path.join(nobodys, "v"), os.path.join(linked, "vornhale"))
        cases = [  # (what the environment changes, the folder named, undo)
            (lambda: os.chmod(setups, 0o775), setups, lambda: os.chmod(setups, 0o755)),
            (lambda: os.chmod(autostart, 0o757), autostart, lambda: os.chmod(autostart, 0o755)),
            (lambda: os.chmod(self.home, 0o775), self.home, lambda: os.chmod(self.home, 0o755)),
            (lambda: os.chown(os.path.dirname(setups), self.NOBODY, -1), os.path.dirname(setups),
             lambda: os.chown(os.path.dirname(setups), 0, -1)),
            (lambda: self.env.update(XDG_DATA_HOME=os.path.join(nobodys, "xd")), nobodys,
             lambda: self.env.pop("XDG_DATA_HOME")),
            # A link into such a folder is no better.
            (lambda: self.env.update(XDG_DATA_HOME=linked), nobodys, lambda: self.env.pop("XDG_DATA_HOME")),
            (lambda: self.env.update(XDG_CONFIG_HOME=os.path.join(self.shared("g", 0o770), "c")),
             os.path.join(self.root, "g"), lambda: self.env.update(XDG_CONFIG_HOME=os.path.join(self.home, ".config"))),
        ]
        for change, named, undo in cases:
            change()
            try:
                before = self.tree()
                for args in verbs:
                    with self.subTest(folder=named, args=args):
                        p = self.setup_cmd(*args)
                        self.assertEqual(p.returncode, 1, p.stderr)
                        self.assertIn("the folder %s " % named, p.stderr)
                        self.assertEqual(self.tree(), before)
                        self.assertEqual(os.listdir(nobodys), [])
            finally:
                undo()
        # Sticky folders above, as /tmp is, are fine; so is one owned by root.
        sticky = self.shared("sticky", 0o1777)
        for env in [dict(self.env, XDG_DATA_HOME=os.path.join(sticky, "xd")), self.env]:
            p = self.setup_cmd("add", "fine", "5", self.target, env=env)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(self.setup_cmd("remove", "fine", env=env).returncode, 0)
        self.assertEqual(self.setup_cmd("set", "mine", "7").returncode, 0)


class NameArguments(SetupTest):
    def test_every_verb_taking_a_name_refuses_paths(self):
        self.add("victim", "5", self.target)
        elsewhere = settings_folder(os.path.join(self.home, "elsewhere"))
        before = self.tree()
        for verb, name in [("set", "../../../elsewhere"), ("set", "x/../victim"), ("disable", "x/../victim"),
                           ("enable", "../vornhale/victim"), ("run", "../vornhale/victim"), ("set", "."),
                           ("disable", ".."), ("remove", ".."), ("remove", "x/../victim"), ("run", "")]:
            with self.subTest(verb=verb, name=name):
                p = self.setup_cmd(verb, name, *(["99"] if verb == "set" else []))
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertIn('no set-up named "%s"' % name, p.stderr)
                self.assertEqual(self.tree(), before)
        self.assertNotIn("Hidden", open(self.entry("victim")).read())


if __name__ == "__main__":
    unittest.main()
