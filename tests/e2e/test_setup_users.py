"""Users sharing a machine, with homes others may read (0755), as many
distributions make them: nothing one user does makes another's
vornhale-setup wait longer than its bound (10 s for another command of the
same user; none at all for anyone else's), not even a process that holds a
lock on everything of the other's home it can open and takes each new file
the moment it appears. And set and enable, killed at every file change
while such a process watches, leave the set-up whole and finish when run
again. And another command of the same user: a bounded wait, named, that
Ctrl+C ends."""

import os
import shutil
import signal
import subprocess
import time
import unittest

from co_user import SYSTEM_PYTHON, Locker, as_user, can_act_as_others, free_uids
from runners import OPENBOX_AUTOSTART, SYSTEMD_GENERATOR
from setup_kills import APP, CHANGING, KillSteps, snapshot
from setup_home import SetupTest

BOUND = 10  # seconds: vornhale-setup's longest wait for another command


class TwoUsers(SetupTest):
    def setUp(self):
        super().setUp()
        why = can_act_as_others()
        if why:
            self.skipTest(why)
        # Everything the two need readable by them; their homes their own, 0755.
        os.chmod(self.root, 0o755)
        system = os.path.join(self.root, "xdg")
        os.makedirs(os.path.join(system, "autostart"))
        self.write(os.path.join(system, "autostart", APP + ".desktop"),
                   "[Desktop Entry]\nType=Application\nName=Sync\nExec=%s sync\n" % self.target)
        self.users = {}
        for name, uid in zip(("ana", "ben"), free_uids(2)):
            home = os.path.join(self.root, name)
            os.makedirs(os.path.join(home, ".config/autostart"))
            for d, dirs, files in os.walk(home):
                os.chown(d, uid, uid)
            os.chmod(home, 0o755)
            env = {k: v for k, v in self.env.items() if k not in ("DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR")}
            env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CONFIG_DIRS=system)
            self.users[name] = (uid, home, env)

    def verb(self, who, *args):
        """vornhale-setup args run as who: the result and how long it took."""
        uid, home, env = self.users[who]
        started = time.monotonic()
        p = subprocess.run(as_user(uid, ["vornhale-setup", *args]), env=env, cwd=home, capture_output=True,
                           text=True, timeout=BOUND * 3)
        return p, time.monotonic() - started

    def set_up_home(self, who):
        for args in (("add", "backup", "5", self.target), ("adopt", APP, "5")):
            p, _ = self.verb(who, *args)
            self.assertEqual(p.returncode, 0, p.stderr)
        # As an earlier version left them: set-up folders others may read.
        _, home, _ = self.users[who]
        setups = os.path.join(home, ".local/share/vornhale")
        for d in [setups] + [os.path.join(setups, n) for n in os.listdir(setups)]:
            os.chmod(d, 0o755)

    def test_nothing_one_user_does_makes_the_others_verbs_wait(self):
        verbs = [("set", "backup", "9"), ("disable", "backup"), ("enable", "backup"),
                 ("set", "backup", "--when", "network"), ("adopt", APP), ("add", "later", "3", self.target),
                 ("list",), ("check", "backup"), ("remove", "later"), ("remove", "--all")]
        for attacker, victim in (("ben", "ana"), ("ana", "ben")):
            with self.subTest(attacker=attacker, victim=victim):
                self.set_up_home(victim)
                self.set_up_home(attacker)
                with Locker(self.users[attacker][0], self.users[victim][1]) as locker:
                    # It really holds the victim's folders and entries.
                    self.assertGreater(locker.held, 4)
                    for args in verbs:
                        p, took = self.verb(victim, *args)
                        self.assertEqual(p.returncode, 0, "%s: %s" % (args, p.stderr))
                        self.assertLess(took, BOUND, args)
                        # The attacker's own commands meanwhile are theirs alone.
                        p, took = self.verb(attacker, "set", "backup", str(len(args) + 1))
                        self.assertEqual(p.returncode, 0, p.stderr)
                        self.assertLess(took, BOUND)
                    self.assertEqual(locker.wrote(), [])
                # Nothing of the victim's is left open to the other.
                setups = os.path.join(self.users[victim][1], ".local/share/vornhale")
                self.assertEqual(os.stat(setups).st_mode & 0o077, 0)
                p, _ = self.verb(attacker, "remove", "--all")
                self.assertEqual(p.returncode, 0, p.stderr)

    def test_two_users_changing_their_set_ups_at_once_never_wait_for_each_other(self):
        procs = []
        for who in ("ana", "ben"):
            uid, home, env = self.users[who]
            script = "for i in $(seq 1 15); do vornhale-setup add n$i 5 %s && vornhale-setup set n$i 7 " \
                     "&& vornhale-setup remove n$i || exit 1; done" % self.target
            procs.append(subprocess.Popen(as_user(uid, ["sh", "-c", script]), env=env, cwd=home,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True))
        started = time.monotonic()
        for p in procs:
            _, err = p.communicate(timeout=120)
            self.assertEqual(p.returncode, 0, err)
        self.assertLess(time.monotonic() - started, 60)


class SameUser(SetupTest):
    """Another command of the same user holding the change lock (a
    stopped one, say): a verb waits at most the bound and names it, and
    Ctrl+C or kill end the wait at once, nothing changed."""

    def hold_the_lock(self):
        lock = os.path.join(self.home, ".local/share/vornhale/.lock")
        holder = subprocess.Popen(
            [SYSTEM_PYTHON, "-c", "import fcntl, os, sys, time\n"
             "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)\n"
             "fcntl.flock(fd, fcntl.LOCK_EX)\n"
             "os.write(fd, b'%d backup\\n' % os.getpid())\n"
             "print('held', flush=True)\n"
             "time.sleep(600)\n", lock], stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline(), "held\n")
        holder.stdout.close()
        return holder

    def test_a_wait_for_another_command_is_bounded_named_and_ended_by_a_signal(self):
        self.add("backup", "5", self.target)
        holder = self.hold_the_lock()
        before = self.tree()
        started = time.monotonic()
        p = self.setup_cmd("set", "backup", "9")
        took = time.monotonic() - started
        self.assertEqual(p.returncode, 1, p.stderr)
        self.assertIn("another vornhale-setup (process %d) is changing backup" % holder.pid, p.stderr)
        self.assertGreater(took, BOUND - 1)
        self.assertLess(took, BOUND + 5)
        self.assertEqual(self.tree(), before)
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig):
                waiting = subprocess.Popen(["vornhale-setup", "set", "backup", "9"], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(1)
                sent = time.monotonic()
                waiting.send_signal(sig)
                self.assertEqual(waiting.wait(10), -sig)
                self.assertLess(time.monotonic() - sent, 2)
                self.assertEqual(self.tree(), before)
        holder.kill()
        holder.wait()
        p = self.setup_cmd("set", "backup", "9")
        self.assertEqual(p.returncode, 0, p.stderr)


@unittest.skipUnless(shutil.which("strace") and shutil.which("dex") and os.path.exists(OPENBOX_AUTOSTART)
                     and os.path.exists(SYSTEMD_GENERATOR), "strace, dex, openbox or systemd missing")
class KilledUnderACoUsersLocks(KillSteps):
    def setUp(self):
        super().setUp()
        why = can_act_as_others()
        if why:
            self.skipTest(why)
        os.chmod(self.root, 0o755)
        self.co_user = free_uids(1)[0]

    def timed(self, *args):
        started = time.monotonic()
        p = self.setup_cmd(*args)
        return p, time.monotonic() - started

    def test_set_and_enable_killed_at_every_file_change_under_a_co_users_locks(self):
        self.make_home("system")
        before = snapshot(self.autostart, self.system)
        add = ("add", "later", "1", self.app)

        def prepare(verb):
            self.make_home("system")
            self.assertEqual(self.setup_cmd(*add).returncode, 0)
            self.assertEqual(self.setup_cmd("adopt", APP, "1").returncode, 0)
            if verb[0] == "enable":
                self.assertEqual(self.setup_cmd("disable", verb[1]).returncode, 0)
            # As an earlier version left them: folders a co-user can open.
            setups = os.path.join(self.home, ".local/share/vornhale")
            for d in [setups] + [os.path.join(setups, n) for n in os.listdir(setups)]:
                os.chmod(d, 0o755)

        steps = 0
        for verb, state in ((("set", "later", "5"), "ok"), (("enable", "later"), "ok"), (("enable", APP), "ok"),
                            (("set", APP, "--when", "network"), "ok")):
            prepare(verb)
            points = self.points(verb, CHANGING)
            for call, n in points:
                where = "%s killed at %s #%d" % (" ".join(verb), call, n)
                with self.subTest(where):
                    steps += 1
                    prepare(verb)
                    with Locker(self.co_user, self.home) as locker:
                        self.assertGreater(locker.held, 4, where)
                        self.assertNotEqual(self.killed(verb, call, n).returncode, 0, where + ": not killed")
                        self.assert_once_or_check_says_why(where)
                        # The verb, run again while the co-user holds on, finishes at once.
                        p, took = self.timed(*verb)
                        self.assertEqual(p.returncode, 0, "%s: %s" % (where, p.stderr))
                        self.assertLess(took, BOUND, where)
                        listed = {line.split("\t")[0]: line.split("\t")[-1].split(", ")
                                  for line in self.setup_cmd("list").stdout.splitlines()[1:]}
                        words = [w for w in listed[verb[1]] if not w.startswith("adopted from")]
                        self.assertEqual(", ".join(words) or "ok", state, where)
                        p, took = self.timed("remove", "--all")
                        self.assertEqual(p.returncode, 0, "%s: %s" % (where, p.stderr))
                        self.assertLess(took, BOUND, where)
                    self.assertEqual(snapshot(self.autostart, self.system), before, where)
                    self.assertEqual(self.setups(), [], where)
        self.assertGreater(steps, 10)


if __name__ == "__main__":
    unittest.main()
