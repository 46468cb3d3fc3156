"""Headless Wayland compositors for the end-to-end tests: sway (wlroots,
with the layer shell) and weston (no layer shell), each run as an ordinary
user with a runtime folder of its own, as a session runs them, and with
Xwayland on demand, so that a client that connects to X would start it. The
program runs as that user too, and is looked at from outside: screenshots
(grim on sway, weston's screenshooter), the compositor's process tree."""

import fcntl
import glob
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import co_user
from harness import Image, built, private_world, wait_for

SIZE = (1280, 800)
_started = 0


def missing(*programs):
    """Why these cannot run here, or None."""
    reason = co_user.can_act_as_others()
    if reason:
        return reason
    for p in ("unshare", "nsenter") + programs:
        if not shutil.which(p):
            return p + " is not installed (scripts/setup.sh --tests installs it)"
    return None


def own(path, uid):
    for d, dirs, files in os.walk(path):
        for name in [d] + [os.path.join(d, f) for f in files]:
            os.lchown(name, uid, uid)


def clear_stale_x_locks():
    """Lock files of X servers that are gone (one killed leaves its
    /tmp/.Xn-lock behind), removed as an X server started as root removes
    them: the compositor's Xwayland runs as a user who may not, and finds no
    display once the first 33 are taken."""
    for lock in glob.glob("/tmp/.X*-lock"):
        try:
            with open(lock, "rb") as f:
                pid = int(f.read().strip(b" \0\n") or b"0")
            os.kill(pid, 0)
        except ProcessLookupError:
            try:
                os.unlink(lock)
            except OSError:
                pass
        except (OSError, ValueError):
            pass


def claim_uid(start):
    """A user id from start on that no account has, no process runs as and
    no other compositor of these tests holds, with the claim (a lock, let go
    when closed or when this process ends). processes() counts every process
    of the id, so compositors running side by side, in this run or another
    one on the machine, must never share one."""
    folder = os.path.join(tempfile.gettempdir(), "vornhale-test-uids")
    os.makedirs(folder, exist_ok=True)
    running = set()
    for status in glob.glob("/proc/[0-9]*/status"):
        try:
            with open(status) as f:
                running.update(int(line.split()[1]) for line in f if line.startswith("Uid:"))
        except (OSError, ValueError, IndexError):
            pass
    for uid in co_user.free_uids(500, start):
        if uid in running:
            continue
        claim = open(os.path.join(folder, str(uid)), "w")
        try:
            fcntl.flock(claim, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            claim.close()
            continue
        return uid, claim
    raise AssertionError("no free user id from %d" % start)


class Compositor:
    """kind "sway" or "weston", headless at SIZE, run by a user of its own."""

    def __init__(self, kind="sway"):
        self.kind = kind
        self.proc = None

    def __enter__(self):
        reason = missing("sway", "grim", "swaymsg") if self.kind == "sway" else missing("weston",
                                                                                       "weston-screenshooter")
        if reason:
            raise unittest.SkipTest(reason)
        # An id of its own for each compositor, so that neither runs side
        # by side nor one after another share one (an Xwayland outlives its
        # compositor for a moment).
        global _started
        _started += 1
        self.uid, self._uid_claim = claim_uid(24000 + (os.getpid() % 2000) * 10 + _started % 10)
        self.root = tempfile.mkdtemp(prefix="vornhale-wl-")
        os.chmod(self.root, 0o755)
        base = {k: v for k, v in os.environ.items() if k in ("PATH", "LANG", "LSAN_OPTIONS", "ASAN_OPTIONS",
                                                              "UBSAN_OPTIONS")}
        self.env = private_world(base, self.root)
        # The sanitizers read their suppressions as that user: a copy here,
        # since the source tree may be closed to others (a clone in a folder
        # of mode 0700, as mktemp -d makes).
        lsan = self.env.get("LSAN_OPTIONS", "")
        found = re.search(r"suppressions=([^:]+)", lsan)
        if found and os.path.exists(found.group(1)):
            copy = os.path.join(self.root, "lsan.supp")
            shutil.copy(found.group(1), copy)
            self.env["LSAN_OPTIONS"] = lsan.replace(found.group(0), "suppressions=" + copy)
        self.runtime = self.env["XDG_RUNTIME_DIR"]
        own(self.root, self.uid)
        clear_stale_x_locks()
        try:
            self._start()
        except BaseException:
            self.__exit__()
            raise
        return self

    def _start(self):
        w, h = SIZE
        self.log = os.path.join(self.root, self.kind + ".log")
        if self.kind == "sway":
            config = os.path.join(self.root, "sway.config")
            with open(config, "w") as f:
                f.write("xwayland enable\noutput HEADLESS-1 resolution %dx%d\n" % (w, h))
            os.chmod(config, 0o644)
            env = dict(self.env, WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
            cmd = ["sway", "-c", config]
        else:
            env = dict(self.env)
            cmd = ["weston", "--backend=headless-backend.so", "--use-pixman", "--width=%d" % w, "--height=%d" % h,
                   "--socket=wayland-1", "--debug", "--xwayland", "--idle-time=0"]
        # In a world of its own for X: the display numbers of the machine's
        # other X servers (other tests' among them) are not seen, so the
        # compositor always finds one for its Xwayland, and an X client of
        # ours can reach no other server. Everything run for the test joins
        # it (command()).
        private_x = "mount -t tmpfs -o mode=1777 none /tmp/.X11-unix && exec \"$@\""
        with open(self.log, "w") as log:
            self.proc = subprocess.Popen(
                ["unshare", "--mount", "--net", "--propagation", "private", "sh", "-c", private_x, "sh",
                 *co_user.as_user(self.uid, cmd)],
                env=env, stdout=log, stderr=log, cwd=self.root, start_new_session=True)
        wait_for(lambda: glob.glob(os.path.join(self.runtime, "wayland-[0-9]")) or self.proc.poll() is not None,
                 10, self.kind + " did not start")
        if self.proc.poll() is not None:
            raise AssertionError("%s ended at once: %s" % (self.kind, open(self.log).read()[-2000:]))
        self.env["WAYLAND_DISPLAY"] = os.path.basename(glob.glob(os.path.join(self.runtime, "wayland-[0-9]"))[0])
        if self.kind == "sway":
            wait_for(lambda: glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock")), 10, "sway's IPC socket")
            self.env["SWAYSOCK"] = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))[0]
        self._x_display()
        # The desktop is drawn: shell and background.
        time.sleep(0.5 if self.kind == "sway" else 1.5)

    def _x_display(self):
        """The X display it would start Xwayland on: the socket it listens
        on for it in its own /tmp/.X11-unix."""
        def x_socket():
            for s in glob.glob("/proc/%d/root/tmp/.X11-unix/X*" % self.proc.pid):
                try:
                    if os.stat(s).st_uid == self.uid:
                        return ":" + s.rsplit("X", 1)[1]
                except OSError:
                    pass
            return None
        self.x_display = wait_for(x_socket, 10, self.kind + " does not listen for X clients")
        # As a session gives both to what it starts.
        self.env["DISPLAY"] = self.x_display

    def __exit__(self, *exc):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, 9)
                self.proc.wait()
            # What it started ends with it (Xwayland, once its compositor is gone).
            end = time.monotonic() + 5
            while self.processes() and time.monotonic() < end:
                time.sleep(0.05)
        shutil.rmtree(self.root, ignore_errors=True)
        self._uid_claim.close()

    def command(self, *cmd):
        """cmd as run by the compositor's user, in its world."""
        return ["nsenter", "-t", str(self.proc.pid), "--mount", "--net", *co_user.as_user(self.uid, list(cmd))]

    def run(self, *cmd, check=True, env=None):
        return subprocess.run(self.command(*cmd), env=env or self.env, capture_output=True, text=True,
                              check=check, cwd=self.root).stdout

    def start(self, *cmd, env=None, **popen):
        return subprocess.Popen(self.command(*cmd), env=env or self.env, cwd=self.root, **popen)

    def give(self, path):
        """A folder of the test's made the user's, so the program can run from it."""
        own(path, self.uid)
        os.chmod(path, 0o755)

    def screenshot(self, path, cursor=False):
        if self.kind == "sway":
            self.run("grim", *(["-c"] if cursor else []), path)
        else:
            shots = os.path.join(self.root, "shots")
            os.makedirs(shots, exist_ok=True)
            own(shots, self.uid)
            for old in glob.glob(os.path.join(shots, "*.png")):
                os.unlink(old)
            subprocess.run(self.command("sh", "-c", 'cd "$1" && exec weston-screenshooter', "sh", shots),
                           env=self.env, check=True, capture_output=True)
            shutil.copy(glob.glob(os.path.join(shots, "*.png"))[0], path)
        return path

    def processes(self):
        """The names of its user's processes (Xwayland is started in a
        double fork, so it is not below the compositor)."""
        names = []
        for status in glob.glob("/proc/[0-9]*/status"):
            try:
                with open(status) as f:
                    fields = dict(line.split(":", 1) for line in f if ":" in line)
            except OSError:
                continue
            if int(fields["Uid"].split()[0]) == self.uid:
                names.append(fields["Name"].strip())
        return names

    def xwayland_running(self):
        return "Xwayland" in self.processes()


class Pointer:
    """A pointer of its own on a wlroots compositor (tests/e2e/wl_pointer.c)."""

    def __init__(self, comp):
        self.proc = comp.start(built("test-helpers/wl_pointer", "wl_pointer"), stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)

    def _say(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        if self.proc.stdout.readline().strip() != "ok":
            raise AssertionError("the pointer helper failed")

    def move(self, x, y):
        self._say("move %d %d %d %d" % (x, y, SIZE[0], SIZE[1]))

    def click(self):
        self._say("click")

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            self.proc.wait(5)
        self.proc.stdout.close()


def bounds_of_colour(path, rgb):
    """The box (left, top, width, height) of the pixels of exactly colour
    rgb in an image, or None."""
    colour = "rgb(%d,%d,%d)" % rgb
    out = subprocess.run(["convert", path, "-alpha", "off", "-fill", "black", "+opaque", colour, "-fill", "white",
                          "-opaque", colour, "-bordercolor", "black", "-border", "1", "-format", "%@", "info:"],
                         capture_output=True, text=True, check=True).stdout.strip()
    size, x, y = out.split("+")
    w, h = map(int, size.split("x"))
    if w <= 0 or h <= 0 or (w, h) == (SIZE[0] + 2, SIZE[1] + 2):
        return None
    return int(x) - 1, int(y) - 1, w, h


def differing(a, b, box_a, box_b, fuzz="10%"):
    """How many pixels differ (beyond fuzz) between box_a of image a and
    box_b of image b, the two boxes of one size."""
    def crop(path, box, out):
        l, t, w, h = box
        subprocess.run(["convert", path, "-alpha", "off", "-crop", "%dx%d+%d+%d" % (w, h, l, t), "+repage", out],
                       check=True)
        return out
    tmp = tempfile.mkdtemp()
    try:
        r = subprocess.run(["compare", "-metric", "AE", "-fuzz", fuzz, crop(a, box_a, os.path.join(tmp, "a.png")),
                            crop(b, box_b, os.path.join(tmp, "b.png")), "null:"], capture_output=True, text=True)
        return int(float(r.stderr.split()[0]))
    finally:
        shutil.rmtree(tmp)


def find_grey_box(path, rgb, width, height):
    """Where a box width x height whose top and bottom rows are all of
    colour rgb stands on an image (the splash on any desktop, as its
    picture's edges are its grey); None when there is none."""
    img = Image(path)
    run = bytes(rgb) * width
    stride = img.w * 3
    for top in range(0, img.h - height + 1):
        row = img.data[top * stride:(top + 1) * stride]
        at = row.find(run)
        while at >= 0 and at % 3:
            at = row.find(run, at + 1)
        if at < 0:
            continue
        left = at // 3
        bottom = img.data[(top + height - 1) * stride + at:(top + height - 1) * stride + at + len(run)]
        if bottom == run:
            return left, top, width, height
    return None
