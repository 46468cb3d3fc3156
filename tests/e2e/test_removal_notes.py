"""The notes the package's maintainer scripts print on removal, run as root
over homes that other users control: every name is shown as it is when it
can be (letters of any script kept) and escaped otherwise, every printed
command, pasted into a shell, runs only the one command it shows with the
name as one argument, and root follows no symbolic link a user made.
The scripts are the ones the build made (VORNHALE_BUILD_DIR/deb); the
package test checks that the package carries these. And the way back they
print, run as printed once the package's programs are gone, puts a home's
autostart folders back byte for byte, so that every runner starts an
adopted application once again, a set-up whose folder was lost too."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import built
from runners import OPENBOX_AUTOSTART, SYSTEMD_GENERATOR, starts_at_login
from setup_kills import APP, CASES, DIALOG_SWITCHES, AutostartHome, set_key, snapshot

ESCAPED_NOTE = "holds control characters or bytes that are not UTF-8"
NOT_OURS_NOTE = "not one vornhale-setup makes today"

# Folder name; what the note shows between quotes; the command it prints
# (argv; None: only the way to find it, vornhale-setup list); whether it
# carries the note of a name vornhale-setup does not make.
NAMES = [
    (b"backup", "backup", [b"vornhale-setup", b"remove", b"backup"], False),
    (b"q'; id > $(mktemp); echo '", "q'; id > $(mktemp); echo '", "same", True),
    ("Синхронизация".encode(), "Синхронизация", "same", False),
    ("同步工具".encode(), "同步工具", "same", False),
    ("café".encode(), "café", "same", False),
    (b"Mail Sync 2", "Mail Sync 2", "same", False),
    (b"$(id)`id`;|&<>*?", "$(id)`id`;|&<>*?", "same", True),
    (b"back\\slash %d %s \\n", "back\\slash %d %s \\n", "same", True),
    (b"-rf", "-rf", "same", True),
    (b"\"double\" and 'single'", "\"double\" and 'single'", "same", True),
    (b"--all", "--all", None, False),
    (b"caf\xe9", "caf\\351", None, False),
    (b"odd\x1b[2J", "odd\\033[2J", None, False),
    (b"two\nlines", "two\\012lines", None, False),
    (b"tab\there", "tab\\011here", None, False),
    ("csi\u009b2J".encode(), "csi\\302\\2332J", None, False),
    ("txt\u202eexe.sh".encode(), "txt\\342\\200\\256exe.sh", None, False),
]


def fake_getent(folder, users):
    """A getent first on PATH that lists users as (name, uid, home)."""
    os.makedirs(folder, exist_ok=True)
    lines = "".join("echo '%s:x:%d:%d::%s:/bin/sh'\n" % (u, uid, uid, home) for u, uid, home in users)
    path = os.path.join(folder, "getent")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + lines)
    os.chmod(path, 0o755)


# A stand-in for a command that writes its argv (NUL-separated) to $RECORD.
RECORDER = """#!/usr/bin/python3
import os, sys
with open(os.environ["RECORD"], "wb") as f:
    f.write(b"\\0".join(os.fsencode(a) for a in [os.path.basename(sys.argv[0])] + sys.argv[1:]))
"""


class RemovalNotes(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vornhale-notes-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.bin = os.path.join(self.tmp, "bin")
        self.scripts = {s: built(os.path.join("deb", s), "the configure step") for s in ("prerm", "postrm")}

    def run_script(self, users, script="prerm", action="remove", trace=None):
        fake_getent(self.bin, users)
        env = dict(os.environ, PATH=self.bin + ":" + os.environ["PATH"])
        command = [self.scripts[script], action]
        if trace:
            # One file per process, so that no call is split in two.
            command = ["strace", "-ff", "-qq", "-e", "trace=%file,%stat", "-o", trace] + command
        r = subprocess.run(command, env=env, capture_output=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, b"")
        return r.stderr

    def home(self, name, setups):
        """A home with set-up folders of these names (bytes)."""
        home = os.path.join(self.tmp, name)
        base = os.path.join(home, ".local/share/vornhale").encode()
        for s in setups:
            os.makedirs(os.path.join(base, s))
        return home

    def paste(self, line):
        """Runs a printed command line as an administrator pasting it would,
        with recorders in place of the commands it names; their argv, and
        the files it made in TMPDIR."""
        self.assertEqual(subprocess.run(["sh", "-n", "-c", line]).returncode, 0, line)
        stubs = os.path.join(self.tmp, "stubs")
        os.makedirs(stubs, exist_ok=True)
        for name in ("vornhale-setup", "sh"):
            with open(os.path.join(stubs, name), "w") as f:
                f.write(RECORDER)
            os.chmod(os.path.join(stubs, name), 0o755)
        record, scratch = os.path.join(self.tmp, "record"), tempfile.mkdtemp(dir=self.tmp)
        if os.path.exists(record):
            os.unlink(record)
        env = dict(os.environ, PATH=stubs + ":/usr/bin:/bin", RECORD=record, TMPDIR=scratch)
        r = subprocess.run(["/bin/sh", "-c", line], env=env, capture_output=True)
        self.assertEqual(r.returncode, 0, (line, r.stderr))
        with open(record, "rb") as f:
            return f.read().split(b"\0"), os.listdir(scratch)

    def notes(self, out):
        """Each note: its first line and the command on the line after it."""
        lines = out.split(b"\n")
        self.assertEqual(lines[-1], b"")
        found = []
        for i, line in enumerate(lines[:-1]):
            if line.startswith(b"    "):
                continue
            self.assertTrue(line.startswith(b"vornhale: "), line)
            command = lines[i + 1][4:] if lines[i + 1].startswith(b"    ") else None
            found.append((line.decode(), command.decode() if command else None))
        return found

    def test_each_name_shown_as_it_is_or_escaped_and_its_command_runs_only_itself(self):
        home = self.home("home of ana", [n for n, _, _, _ in NAMES])
        for script, action in (("prerm", "remove"), ("postrm", "purge")):
            out = self.run_script([("ana", 1000, home)], script, action)
            # Nothing reaches the terminal that it would take for a control.
            text = out.decode("utf-8")
            self.assertIsNone(re.search("[\x00-\x09\x0b-\x1f\x7f-\x9f\u200e\u200f\u2028-\u202e\u2066-\u2069]", text))
            notes = self.notes(out)
            self.assertEqual(len(notes), len(NAMES), text)
            for name, shown, argv, not_ours in NAMES:
                with self.subTest(script=script, name=name):
                    mine = [(h, c) for h, c in notes if h.startswith('vornhale: ana\'s delayed start "%s" ' % shown)]
                    self.assertEqual(len(mine), 1, text)
                    head, command = mine[0]
                    self.assertEqual(NOT_OURS_NOTE in head, not_ours, head)
                    self.assertEqual(ESCAPED_NOTE in head, "\\" in shown and shown.encode() != name, head)
                    got, made = self.paste(command)
                    self.assertEqual(made, [], "the pasted line ran more than the command: " + command)
                    if argv is None:
                        self.assertEqual(got, [b"vornhale-setup", b"list"], command)
                    else:
                        self.assertEqual(got, [b"vornhale-setup", b"remove", name] if argv == "same" else argv, command)

    def test_adopted_applications_name_their_way_back(self):
        home = self.home("home of ana", [b"org.example.Sync", b"org.example.Older", b"it's adopted"])
        base = os.path.join(home, ".local/share/vornhale")
        for name, files in (("org.example.Sync", ("Adopted.ini", "restore.sh")), ("org.example.Older", ("Adopted.ini",)),
                            ("it's adopted", ("Adopted.ini", "restore.sh"))):
            for f in files:
                with open(os.path.join(base, name, f), "w") as out:
                    out.write("made by adopt\n")
        notes = dict(self.notes(self.run_script([("ana", 1000, home)])))
        ways = {"org.example.Sync": [b"sh", os.path.join(base, "org.example.Sync/restore.sh").encode()],
                "it's adopted": [b"sh", os.path.join(base, "it's adopted/restore.sh").encode()],
                # Adopted by an older version, without the script.
                "org.example.Older": [b"vornhale-setup", b"remove", b"org.example.Older"]}
        for name, argv in ways.items():
            with self.subTest(name=name):
                head = [h for h in notes if '"%s" (adopted by vornhale-setup)' % name in h]
                self.assertEqual(len(head), 1, notes)
                self.assertEqual(self.paste(notes[head[0]]), (argv, []))

    def test_root_follows_no_link_a_user_made(self):
        if os.geteuid() != 0 or not shutil.which("strace"):
            self.skipTest("needs root (to give links to users) and strace")
        # What only root may read, with what would look like set-ups.
        secret = os.path.join(self.tmp, "root-only")
        os.makedirs(os.path.join(secret, ".local/share/vornhale/secret-setup"))
        with open(os.path.join(secret, ".local/share/vornhale/secret-setup/Adopted.ini"), "w") as f:
            f.write("[Adopted]\n")
        os.chmod(secret, 0o700)
        links = []

        def link(target, path, uid):
            os.symlink(target, path)
            os.lchown(path, uid, uid)
            links.append(path)

        # ana: a set-up folder that is a link, and one whose files are links.
        ana = self.home("ana", [b"kept", b"files-linked"])
        ana_setups = os.path.join(ana, ".local/share/vornhale")
        link(os.path.join(secret, ".local/share/vornhale/secret-setup"), os.path.join(ana_setups, "linked"), 1000)
        for f in ("Adopted.ini", "restore.sh"):
            link(os.path.join(secret, ".local/share/vornhale/secret-setup/Adopted.ini"),
                 os.path.join(ana_setups, "files-linked", f), 1000)
        # An adopted entry of root's that an entry link of ana's leads to,
        # and a FIFO where an entry would be: neither is opened.
        os.makedirs(os.path.join(secret, ".config/autostart"))
        with open(os.path.join(secret, ".config/autostart/secret.desktop"), "w") as f:
            f.write("[Desktop Entry]\nX-Vornhale-Adopted-By=secret\n")
        os.makedirs(os.path.join(ana, ".config/autostart"))
        link(os.path.join(secret, ".config/autostart/secret.desktop"), os.path.join(ana, ".config/autostart/secret.desktop"),
             1000)
        os.mkfifo(os.path.join(ana, ".config/autostart/fifo.desktop"))
        # bob: his home is a link he made; carol: her ~/.local is one.
        bob = os.path.join(self.tmp, "bob")
        link(secret, bob, 1001)
        carol = os.path.join(self.tmp, "carol")
        os.makedirs(carol)
        link(os.path.join(secret, ".local"), os.path.join(carol, ".local"), 1002)
        # dave: a home that root linked elsewhere counts.
        dave_real = self.home("dave-real", [b"daves"])
        dave = os.path.join(self.tmp, "dave")
        os.symlink(dave_real, dave)
        # Below it, his ~/.config is a link of his (seen by root through his home).
        link(os.path.join(secret, ".config"), os.path.join(dave_real, ".config"), 1003)
        links[-1] = os.path.join(dave, ".config")

        traces = os.path.join(self.tmp, "traces")
        os.makedirs(traces)
        users = [("ana", 1000, ana), ("bob", 1001, bob), ("carol", 1002, carol), ("dave", 1003, dave)]
        out = self.run_script(users, trace=os.path.join(traces, "call")).decode()
        self.assertNotIn("secret", out)
        self.assertIn('ana\'s delayed start "kept"', out)
        self.assertIn('skipped "linked" among ana\'s set-ups: a symbolic link', out)
        # Links in place of its files are no files of a set-up.
        self.assertIn('ana\'s delayed start "files-linked"', out)
        self.assertIn("bob's set-ups were not looked at: the home %s is a symbolic link" % bob, out)
        self.assertIn("carol's set-ups were not looked at: %s/.local is a symbolic link" % carol, out)
        self.assertIn('dave\'s delayed start "daves"', out)
        self.assertEqual(len(self.notes(out.encode())), 6, out)

        # Each file call whose path is a user's link, or goes through one,
        # looks at the link itself and no further.
        calls = []
        for name in os.listdir(traces):
            with open(os.path.join(traces, name)) as f:
                calls += [line for line in f if '"' in line]
        seen = set()
        for call in calls:
            m = re.match(r'(\w+)\((?:AT_FDCWD, )?"([^"]*)"', call)
            if not m or m.group(1) == "execve":
                continue
            path = m.group(2)
            for l in links:
                if path == l or path.startswith(l + "/"):
                    seen.add(l)
                    self.assertEqual(path, l, call)
                    self.assertTrue("AT_SYMLINK_NOFOLLOW" in call or m.group(1) in ("lstat", "readlink"), call)
        # Each link was looked at (so the trace is the script's).
        self.assertEqual(seen, set(links) - {os.path.join(ana_setups, "files-linked", "restore.sh")})


@unittest.skipUnless(shutil.which("dex") and os.path.exists(OPENBOX_AUTOSTART) and os.path.exists(SYSTEMD_GENERATOR),
                     "dex, openbox or systemd missing")
class WayBackOnceThePackageIsGone(AutostartHome):
    def notes(self):
        """What the prerm prints on removal over this home: (note, command) each."""
        bin_ = os.path.join(self.root, "getent-bin")
        fake_getent(bin_, [("ana", 1000, self.home)])
        r = subprocess.run([built("deb/prerm", "the configure step"), "remove"], capture_output=True, text=True,
                           env=dict(os.environ, PATH=bin_ + ":" + os.environ["PATH"]))
        self.assertEqual((r.returncode, r.stdout), (0, ""), r.stderr)
        lines = r.stderr.splitlines()
        return [(line, lines[i + 1][4:]) for i, line in enumerate(lines) if i + 1 < len(lines) and
                lines[i + 1].startswith("    ")]

    def run_without_the_package(self, line):
        """line run as the user would paste it, with neither program there."""
        gone = os.path.join(self.root, "gone")
        os.rename(self.bin, gone)
        try:
            return subprocess.run(["/bin/sh", "-c", line], env=self.env, cwd=self.home, capture_output=True,
                                  text=True, timeout=20)
        finally:
            os.rename(gone, self.bin)

    def test_the_printed_way_back_puts_the_autostart_folders_back_and_the_application_starts_once(self):
        folder = os.path.join(self.home, ".local/share/vornhale", APP)
        # Switched off and on again in a desktop's autostart dialog, too.
        states = [(case, state) for case in CASES
                  for state in ("adopted", "its set-up folder lost") + tuple("%s=%s, then %s" % s[:3] for s in DIALOG_SWITCHES)]
        # An earlier version's set-up of a system entry: its hiding entry names it.
        states.append(("system", "an earlier version's, its set-up folder lost"))
        for case, state in states:
            with self.subTest(case=case, state=state):
                self.make_home(case)
                before = snapshot(self.autostart, self.system)
                if state.startswith("an earlier"):
                    self.earlier_adoption()
                else:
                    p = self.setup_cmd("adopt", APP, "2")
                    self.assertEqual(p.returncode, 0, p.stderr)
                if state.endswith("folder lost"):
                    shutil.rmtree(folder)
                for key, off, on, _ in DIALOG_SWITCHES:
                    if state.startswith(key + "="):
                        set_key(self.entries()[0], key, off)
                        set_key(self.entries()[0], key, on)
                notes = self.notes()
                self.assertEqual(len(notes), 1, notes)
                note, line = notes[0]
                self.assertIn('ana\'s application "%s" (adopted by vornhale-setup)' % APP, note)
                r = self.run_without_the_package(line)
                self.assertEqual(r.returncode, 0, (line, r.stderr))
                self.assertEqual(snapshot(self.autostart, self.system), before, line)
                self.assertEqual(starts_at_login(self.env, self.entries()), {"openbox": 1, "dex": 1, "systemd": 1})


if __name__ == "__main__":
    unittest.main()
