"""vornhale-setup in homes as people have them: an autostart folder that is
a link into a dotfiles folder (GNU stow's layout), where every verb works
and every runner starts what it set up; a link to a folder another user
can write, refused naming it."""

import os
import shutil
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


if __name__ == "__main__":
    unittest.main()
