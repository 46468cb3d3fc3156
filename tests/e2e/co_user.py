"""Another user on the same machine, for vornhale-setup's tests: user ids
no account has, commands run as them (setpriv), and a process of theirs
that opens and locks everything of a home it can, taking each new file the
moment it sees it (as a watcher with inotify would)."""

import os
import pwd
import select
import shutil
import subprocess

SYSTEM_PYTHON = "/usr/bin/python3"


def can_act_as_others():
    """Why other users cannot be played here, or None."""
    if os.geteuid() != 0:
        return "only root can act as other users (setpriv)"
    if not shutil.which("setpriv"):
        return "setpriv (util-linux) is not installed"
    if not os.access(SYSTEM_PYTHON, os.X_OK):
        return "the system's python3 is not installed"
    return None


def free_uids(n, start=23450):
    """n user ids that no account on this machine has."""
    out, uid = [], start
    while len(out) < n:
        try:
            pwd.getpwuid(uid)
        except KeyError:
            out.append(uid)
        uid += 1
    return out


def as_user(uid, args):
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups", *args]


LOCKER = r"""
import fcntl, os, sys, time
top = sys.argv[1]
held = {}
def grab(path):
    if path in held:
        return
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW | os.O_CLOEXEC)
    except OSError:
        return
    for how in (fcntl.LOCK_EX, fcntl.LOCK_SH):
        try:
            fcntl.flock(fd, how | fcntl.LOCK_NB)
            break
        except OSError:
            pass
    held[path] = fd
    # And, where it can, it makes files in the folders of the home.
    try:
        os.close(os.open(os.path.join(path, ".intruder"), os.O_CREAT | os.O_WRONLY, 0o644))
        print("wrote", path, flush=True)
    except OSError:
        pass
first = True
while True:
    for path in [p for p in held if not os.path.lexists(p)]:
        os.close(held.pop(path))
    for d, dirs, files in os.walk(top):
        grab(d)
        for f in files:
            grab(os.path.join(d, f))
    if first:
        print("locked", len(held), flush=True)
        first = False
    time.sleep(0.001)
"""


class Locker:
    """A process of uid holding every lock it can take on what it can open
    under top, for as long as the with-block lasts."""

    def __init__(self, uid, top):
        self.uid, self.top = uid, top
        self.held = 0

    def __enter__(self):
        self.proc = subprocess.Popen(as_user(self.uid, [SYSTEM_PYTHON, "-c", LOCKER, self.top]),
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        ready, _, _ = select.select([self.proc.stdout], [], [], 20)
        line = self.proc.stdout.readline() if ready else ""
        assert line.startswith("locked "), "the other user's locker did not start: %r" % line
        self.held = int(line.split()[1])
        return self

    def wrote(self):
        """The folders it could write in (none, if the home is safe)."""
        out = []
        while select.select([self.proc.stdout], [], [], 0)[0]:
            line = self.proc.stdout.readline()
            if not line:
                break
            if line.startswith("wrote "):
                out.append(line[6:].strip())
        return out

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()
