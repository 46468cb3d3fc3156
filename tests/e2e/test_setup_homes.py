"""vornhale-setup in homes as people have them: an autostart folder that is
a link into a dotfiles folder (GNU stow's layout), where every verb works
and every runner starts what it set up; a link to a folder another user
can write, refused naming it. And a set-up's record that cannot be read
(EACCES, as mode 000 gives a user, at every read or only at the one under
the lock), cut short or garbled, in each form of adoption: no verb dies,
check fails naming the file, remove and remove --all finish, giving back
what starts at log-in and leaving the folder that may hold the user's
entry."""

import os
import shutil
import subprocess
import unittest

from runners import OPENBOX_AUTOSTART, SYSTEMD_GENERATOR, starts_at_login
from setup_kills import APP, AutostartHome, snapshot

RUNNERS_THERE = shutil.which("dex") and os.path.exists(OPENBOX_AUTOSTART) and os.path.exists(SYSTEMD_GENERATOR)


class StowHome(AutostartHome):
    def stow(self):
        """~/.config/autostart a relative link into ~/dotfiles/autostart,
        as `stow autostart` makes it, holding the user's own entry."""
        self.make_home("user over system")
        self.dotfiles = os.path.join(self.home, "dotfiles/autostart/.config/autostart")
        os.makedirs(os.path.dirname(self.dotfiles))
        os.rename(self.autostart, self.dotfiles)
        os.symlink("../dotfiles/autostart/.config/autostart", self.autostart)
        return snapshot(self.dotfiles, self.system)

    def assert_still_stowed(self, where):
        self.assertTrue(os.path.islink(self.autostart), where)
        self.assertEqual(os.readlink(self.autostart), "../dotfiles/autostart/.config/autostart", where)

    @unittest.skipUnless(RUNNERS_THERE, "dex, openbox or systemd missing")
    def test_every_verb_works_through_a_stowed_autostart_folder(self):
        before = self.stow()
        steps = [  # (args, what every runner starts afterwards of the entries)
            (("adopt", APP, "2"), 1),
            (("disable", APP), 0),
            (("enable", APP), 1),
            (("adopt", APP, "3"), 1),
            (("add", "later", "1", self.app), 2),
            (("set", "later", "4"), 2),
            (("disable", "later"), 1),
            (("enable", "later"), 2),
            (("check", "later"), 2),
            (("remove", "later"), 1),
            (("remove", APP), 1),
            (("adopt", APP, "2"), 1),
            (("add", "later", "1", self.app), 2),
        ]
        entries = self.entries() + [os.path.join(self.autostart, "vornhale-later.desktop")]
        for args, starts in steps:
            with self.subTest(args=args):
                p = self.setup_cmd(*args)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assert_still_stowed(args)
                self.assertEqual(starts_at_login(self.env, entries), {"openbox": starts, "dex": starts,
                                                                      "systemd": starts})
        for name in ("later", APP):
            c = self.setup_cmd("check", name)
            self.assertEqual(c.returncode, 0, c.stdout + c.stderr)
        p = self.setup_cmd("remove", "--all")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assert_still_stowed("remove --all")
        self.assertEqual(snapshot(self.dotfiles, self.system), before)

    def test_a_link_to_a_folder_another_user_can_write_is_refused_naming_it(self):
        self.make_home("user")
        self.assertEqual(self.setup_cmd("add", "mine", "5", self.app).returncode, 0)
        shutil.rmtree(self.autostart)
        verbs = [("add", "n", "5", self.app), ("set", "mine", "9"), ("run", "mine"), ("disable", "mine"),
                 ("enable", "mine"), ("remove", "mine"), ("remove", "--all"), ("adopt", APP, "5")]
        for mode, owner, why in ((0o777, 0, "can be written by other users"), (0o1777, 0, "can be written by"),
                                 (0o755, 65534, "belongs to another user")):
            shared = os.path.join(self.root, "shared-%o-%d" % (mode, owner))
            os.makedirs(shared)
            self.write(os.path.join(shared, APP + ".desktop"), self.entry_text("user"))
            os.chown(shared, owner, -1)
            os.chmod(shared, mode)
            if os.path.lexists(self.autostart):
                os.unlink(self.autostart)
            os.symlink(shared, self.autostart)
            before = snapshot(shared)
            for args in verbs:
                with self.subTest(mode=oct(mode), owner=owner, args=args):
                    p = self.setup_cmd(*args)
                    self.assertEqual(p.returncode, 1, p.stderr)
                    self.assertIn("the folder %s %s" % (shared, why), p.stderr)
                    self.assertEqual(snapshot(shared), before)


class UnreadableRecord(AutostartHome):
    def faulted(self, fault, record, args):
        cmd = ["vornhale-setup", *args]
        if fault.startswith("EACCES"):
            # Every open of the record refused, or all but the first (the one under the lock).
            when = "" if fault == "EACCES" else ":when=2+"
            cmd = ["strace", "-f", "-qq", "-o", "/dev/null", "-P", record, "-e",
                   "inject=openat:error=EACCES" + when] + cmd
        env = dict(self.env, ASAN_OPTIONS=(os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":"))
        return subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=30)

    def user_entry_kept(self):
        """The user's own entry, byte for byte, somewhere in the home."""
        want = self.entry_text("user")
        for d, _, files in os.walk(self.home):
            for f in files:
                p = os.path.join(d, f)
                if not os.path.islink(p) and os.path.isfile(p):
                    with open(p, errors="replace") as h:
                        if h.read() == want:
                            return True
        return False

    def test_no_verb_dies_and_remove_finishes(self):
        faults = {
            "EACCES": None,
            "EACCES under the lock": None,
            "cut short": lambda t: t[:t.index("\n", t.index("Entry=")) + 1],
            "garbled": lambda t: "\x00\xff[Adop\x01ted\nEntry=../../x\n",
        }
        verbs = [("list",), ("check", APP), ("adopt", APP, "3"), ("disable", APP), ("enable", APP), ("set", APP, "4"),
                 ("remove", APP), ("remove", "--all")]
        for form in ("this version's", "earlier version's"):
            for fault, cut in faults.items():
                for args in verbs:
                    with self.subTest(form=form, fault=fault, args=args):
                        self.make_home("user")
                        if form == "earlier version's":
                            self.earlier_adoption()
                        else:
                            self.assertEqual(self.setup_cmd("adopt", APP, "2").returncode, 0)
                        self.assertEqual(self.setup_cmd("add", "other", "1", self.app).returncode, 0)
                        record = os.path.join(self.home, ".local/share/vornhale", APP, "Adopted.ini")
                        if cut:
                            with open(record) as f:
                                text = f.read()
                            with open(record, "w") as f:
                                f.write(cut(text))
                        p = self.faulted(fault, record, args)
                        said = p.stdout + p.stderr
                        self.assertNotIn("terminate called", said)
                        self.assertIn(p.returncode, (0, 1), said)
                        if args[0] in ("check", "adopt", "remove"):
                            self.assertEqual(p.returncode, 1, said)
                            self.assertIn(record, said)
                        if args[0] == "remove":
                            # Nothing starts the set-up any more; the user's entry is back
                            # (an earlier form's stays in the folder left, which said so).
                            counts = starts_at_login(self.env, self.entries())
                            self.assertEqual(set(counts.values()), {1 if form == "this version's" else 0}, counts)
                            self.assertTrue(self.user_entry_kept())
                            names = [line.split("\t")[0] for line in self.setup_cmd("list").stdout.splitlines()[1:]]
                            self.assertEqual("other" in names, args[1] != "--all", names)
                        self.assertTrue(self.user_entry_kept())


if __name__ == "__main__":
    unittest.main()
