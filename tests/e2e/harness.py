"""Runs the real executable on a private X server and looks at it from
outside, as a user would: X tools for the window, a recording target for
the launch."""

import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import tempfile
import time
import unittest

SANITIZED = os.environ.get("VORNHALE_SANITIZE") == "ON"
BIN = os.environ.get("VORNHALE_BIN") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "vornhale")
# The build these tests belong to: its helpers and generated files.
BUILD = os.environ.get("VORNHALE_BUILD_DIR") or os.path.join(os.path.dirname(__file__), "..", "..", "build")

# Writes what it was given, where, and when, then "END", in one write so
# that records of targets started together never interleave.
RECORDER = """#!/bin/sh
r="time=$(date +%s.%N)
cwd=$(pwd)
"
for a in "$@"; do r="${r}arg=[$a]
"; done
printf '%sEND\\n' "$r" >> "$(dirname "$0")/received"
"""


# How long past its due time the program may take to act on a tick (or
# anything else it has been woken for) on a loaded machine.
MARGIN = 1.0


# No session bus reaches a test but one it starts itself: not the desktop's
# of the developer running the tests (DBUS_SESSION_BUS_ADDRESS), nor one that
# GLib or libdbus would start (dbus-launch --autolaunch, where dbus-x11 is
# installed), which writes ~/.dbus/ in a test's home and outlives the test.
# "disabled:" is refused by both without a look for another. Set here for
# every process a test starts, private world or not.
NO_BUS = "disabled:"
os.environ["DBUS_SESSION_BUS_ADDRESS"] = NO_BUS

# What tells a program which desktop it is in, and who opens what there:
# none of the machine's may reach a test.
SESSION_VARIABLES = ("XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "XDG_SESSION_TYPE", "DESKTOP_SESSION",
                     "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "BROWSER",
                     "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN")


def private_world(base, root, home=None):
    """base (an environment) in a world of its own under root: its own home
    and the desktop's folders (XDG_CONFIG_HOME, XDG_DATA_HOME, and for the
    system XDG_CONFIG_DIRS and XDG_DATA_DIRS), all empty, so that no
    application, autostart entry or MIME default of the machine or of the
    user running the tests is seen; only the file-type database is the
    system's. No desktop is named (XDG_CURRENT_DESKTOP unset), and there is
    no session bus unless base names one the test started. A test puts
    in these folders what it needs. The record of starts is kept apart from
    the home (XDG_STATE_HOME under root), so that what runs write there
    never shows in a test's picture of the home."""
    home = home or os.path.join(root, "home")
    system = os.path.join(root, "system")
    data_dirs = os.path.join(system, "share")
    os.makedirs(os.path.join(system, "xdg"), exist_ok=True)
    os.makedirs(data_dirs, exist_ok=True)
    if os.path.isdir("/usr/share/mime") and not os.path.lexists(os.path.join(data_dirs, "mime")):
        os.symlink("/usr/share/mime", os.path.join(data_dirs, "mime"))
    os.makedirs(home, exist_ok=True)
    env = {k: v for k, v in base.items() if not k.startswith("XDG_") and k not in SESSION_VARIABLES}
    # A bus the test started and put in base stays; any other is none.
    env.setdefault("DBUS_SESSION_BUS_ADDRESS", NO_BUS)
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_STATE_HOME=os.path.join(root, "state"),
               XDG_CONFIG_DIRS=os.path.join(system, "xdg"), XDG_DATA_DIRS=data_dirs)
    # A runtime folder, as a session has one (GLib warns without it).
    runtime = os.path.join(root, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env["XDG_RUNTIME_DIR"] = runtime
    # The machine's fonts, but font caches written only here: a run starved
    # of descriptors or memory (as root) once rewrote the system's cache of
    # a font folder as holding no face, and every later program lost it.
    fonts = os.path.join(root, "fonts.conf")
    if not os.path.exists(fonts):
        with open(fonts, "w") as f:
            f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n<fontconfig>\n'
                    f"  <cachedir>{os.path.join(root, 'fontconfig')}</cachedir>\n"
                    '  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>\n</fontconfig>\n')
    env["FONTCONFIG_FILE"] = fonts
    return env


def settings(target, delay=1, params=None):
    """A Vornhale.ini that launches target after delay seconds."""
    text = "[Timer]\nDelay=%d\nApplicationEXE=%s\n" % (delay, target)
    return text if params is None else text + "Params=%s\n" % params


def recorded_settings(target, delay=1, params=None):
    """The same, asking for the record of starts ([Vornhale] Record=1): a
    plain settings file keeps none."""
    return "[Vornhale]\nRecord=1\n" + settings(target, delay, params)


class XServer:
    """Xvfb with an optional window manager (openbox, or wm="xfwm4") and font resolution; with heads
    (sizes "WxH"), a desktop of that many monitors side by side joined by
    Xinerama (Xephyr, shown on a hidden Xvfb)."""

    def __init__(self, size="1280x1024", depth=24, wm=True, dpi=None, heads=None):
        self.size, self.depth, self.wm, self.dpi, self.heads = size, depth, wm, dpi, heads
        self.procs = []

    def __enter__(self):
        try:
            return self._start()
        except BaseException:
            self.__exit__()
            raise

    def _server(self, command, env=None):
        """Starts an X server; its display name."""
        r, w = os.pipe()
        server = subprocess.Popen(
            [command[0], "-displayfd", str(w), *command[1:], "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        self.procs.append(server)
        if not number:
            raise RuntimeError(f"{command[0]} did not start")
        return ":" + number

    def _start(self):
        size = self.size
        if self.heads:
            sizes = [tuple(map(int, h.split("x"))) for h in self.heads]
            size = f"{sum(w for w, _ in sizes) + 64}x{max(h for _, h in sizes) + 64}"
        self.display = self._server(["Xvfb", "-screen", "0", f"{size}x{self.depth}"])
        if self.heads:
            screens = [a for h in self.heads for a in ("-screen", f"{h}x{self.depth}")]
            self.display = self._server(["Xephyr", "+xinerama", *screens],
                                        env=dict(os.environ, DISPLAY=self.display))
        # Every program the tests start sees this world, not the machine's.
        self.world = tempfile.mkdtemp(prefix="vornhale-world-")
        self.env = private_world(dict(os.environ, DISPLAY=self.display), self.world)
        if self.dpi:
            subprocess.run(["xrdb", "-merge"], input=f"Xft.dpi: {self.dpi}\n", text=True,
                           env=self.env, check=True)
        if self.wm:
            cfg = tempfile.mkdtemp(prefix="vornhale-wm-")
            self.wm_home = cfg
            # The window manager is the machine's, with its own themes and
            # defaults; only its user settings are a fresh folder.
            # wm=True is openbox; "xfwm4" is Xfce's, without its compositor
            # (Xvfb has no GL) and without a session manager, on a session bus
            # of its own (its settings daemon, xfconfd, is reached there).
            command = (["dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"]
                       if self.wm == "xfwm4"
                       else ["openbox", "--sm-disable"])
            # No accessibility bus: GTK would start one that outlives the test.
            # A group of its own: what its session bus starts (xfconfd) ends with it.
            self.procs.append(subprocess.Popen(
                command, env=dict(os.environ, DISPLAY=self.display, HOME=cfg, XDG_CONFIG_HOME=cfg, NO_AT_BRIDGE="1",
                                  GTK_A11Y="none"),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True))
            wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.xprop("-root"), 10,
                     "the window manager did not start")
            # Announcing itself is not yet managing windows: wait until it has
            # taken a probe window in (set its WM_STATE).
            probe = subprocess.Popen(["xmessage", "-name", "vornhale-wm-probe", "probe"], env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for(self._probe_managed, 30, "the window manager manages no window")
            finally:
                probe.kill()
                probe.wait()
        return self

    def _probe_managed(self):
        if "Normal" in self.run("xprop", "-name", "vornhale-wm-probe", "WM_STATE"):
            return True
        # Openbox can read a map request while it is still starting and leave
        # it queued until some other event arrives; a root property change is
        # such an event, and a harmless one.
        self.run("xprop", "-root", "-f", "_VORNHALE_WAKE", "8s", "-set", "_VORNHALE_WAKE", "1")
        return False

    def __exit__(self, *exc):
        if self.wm == "xfwm4" and len(self.procs) > 1:
            try:
                os.killpg(self.procs[-1].pid, signal.SIGTERM)
            except (ProcessLookupError, PermissionError):
                pass
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        for d in (getattr(self, "wm_home", None), getattr(self, "world", None)):
            if d:
                shutil.rmtree(d, ignore_errors=True)

    @property
    def server(self):
        """The X server's own process."""
        return self.procs[0]

    def kill_server(self):
        """The display lost, as when the server crashes."""
        self.server.kill()
        self.server.wait()

    def run(self, *cmd, check=False):
        return subprocess.run(list(cmd), env=self.env, capture_output=True, text=True,
                              check=check, errors="replace").stdout

    def xprop(self, *args):
        return self.run("xprop", *args)

    def windows_of(self, pid):
        out = self.run("xdotool", "search", "--all", "--pid", str(pid), "--name", ".*")
        return [int(w) for w in out.split()]

    def geometry(self, wid):
        """Absolute left, top, width, height, and whether it is viewable."""
        out = self.run("xwininfo", "-id", str(wid))
        get = lambda key: int(out.split(key)[1].split()[0])
        return (get("Absolute upper-left X:"), get("Absolute upper-left Y:"),
                get("Width:"), get("Height:"), "IsViewable" in out)

    def screenshot(self, path):
        self.run("import", "-window", "root", path, check=True)
        return path

    def send_close(self, wid):
        """A close request as the taskbar or the title bar sends it."""
        self.run("wmctrl", "-i", "-c", hex(wid), check=True)


class Descendants:
    """While open, this process is the reaper of its orphaned descendants
    (PR_SET_CHILD_SUBREAPER), so that a process a run left running, a
    target the program opened say, is found by descent from the processes
    this test started rather than by its name over the whole machine, where
    another run's process has the same name."""

    def __enter__(self):
        _prctl(36, 1)  # PR_SET_CHILD_SUBREAPER
        return self

    def __exit__(self, *exc):
        _prctl(36, 0)

    @staticmethod
    def find(*argv):
        """The pids below this process whose command line starts with argv."""
        parents = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
                except (OSError, IndexError, ValueError):
                    pass
        found, below, todo = [], set(), [os.getpid()]
        while todo:
            parent = todo.pop()
            for pid, ppid in parents.items():
                if ppid == parent and pid not in below:
                    below.add(pid)
                    todo.append(pid)
        for pid in sorted(below):
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    args = f.read().split(b"\0")
            except OSError:
                continue
            if [a.decode(errors="replace") for a in args[:len(argv)]] == list(argv):
                found.append(pid)
        return found

    @staticmethod
    def end(pid, timeout=10):
        """Ends a process found here (SIGTERM) and reaps it: an orphan that
        came to this process is its child now."""
        os.kill(pid, signal.SIGTERM)
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                if os.waitpid(pid, os.WNOHANG)[0] == pid:
                    return
            except ChildProcessError:  # not ours: a child of a process that still runs
                if not os.path.exists("/proc/%d" % pid):
                    return
            time.sleep(0.05)
        raise AssertionError("process %d did not end on SIGTERM" % pid)


def _prctl(option, value):
    import ctypes
    if ctypes.CDLL(None, use_errno=True).prctl(option, value, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl")


def wait_for(cond, timeout, what):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = cond()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out: {what}")


class Image:
    """An RGB image read through ImageMagick as a binary PPM."""

    def __init__(self, path, crop=None):
        args = ["convert", path]
        if crop:
            l, t, w, h = crop
            args += ["-crop", f"{w}x{h}+{l}+{t}", "+repage"]
        data = subprocess.run(args + ["-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
        # "P6 <w> <h> 255" then the pixels
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        self.w, self.h = int(header.group(1)), int(header.group(2))
        self.data = data[header.end():]

    def at(self, x, y):
        i = 3 * (y * self.w + x)
        return tuple(self.data[i:i + 3])


def close_to(a, b, tolerance):
    """Whether two colours differ by at most tolerance in every channel."""
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def built(relative, target):
    """A file of the test build (relative to BUILD); a run without it says
    which target makes it."""
    path = os.path.join(BUILD, relative)
    if not os.path.exists(path):
        raise AssertionError("%s is not built: cmake --build %s --target %s makes it (a build configured with "
                             "-DVORNHALE_TESTS=ON makes it with the rest)" % (path, BUILD, target))
    return path


def c_helper(name, *_link_flags):
    """The path of a C helper beside these tests (name.c), which the test
    build makes (its libraries are named in tests/CMakeLists.txt; link flags
    that callers written before still pass mean nothing here)."""
    return built(os.path.join("test-helpers", name), name)


def read_received(path):
    """The launches a recorder wrote to path, as lists of lines."""
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    # Only whole records: the target may be writing one right now.
    return [block.strip().splitlines() for block in text.split("END\n")[:-1] if block.strip()]


def wait_stopped(pid, timeout=10):
    """Waits until process pid is stopped (has taken SIGSTOP)."""
    def stopped():
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("T", "t")
    wait_for(stopped, timeout, "process %d did not stop" % pid)


class Install:
    """The executable copied into a fresh folder with its settings."""

    def __init__(self, ini=None, folder_name="app"):
        self.root = tempfile.mkdtemp(prefix="vornhale-e2e-")
        self.dir = os.path.join(self.root, folder_name)
        os.makedirs(self.dir)
        self.exe = os.path.join(self.dir, "vornhale")
        shutil.copy(BIN, self.exe)
        if ini is not None:
            self.write("Vornhale.ini", ini)

    def write(self, name, text, mode=0o644):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(text.encode() if isinstance(text, str) else text)
        os.chmod(path, mode)
        return path

    def recorder(self, name="target.sh", executable=True):
        return self.write(name, RECORDER, 0o755 if executable else 0o644)

    def received(self):
        """The launches the recorder saw, as lists of lines."""
        return read_received(os.path.join(self.dir, "received"))

    def clear_received(self):
        """Forgets the launches seen so far, for the next run."""
        path = os.path.join(self.dir, "received")
        if os.path.exists(path):
            os.unlink(path)

    def with_opener(self, env, script):
        """env with script as the desktop's opener: an xdg-open first on PATH."""
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir, exist_ok=True)
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as f:
            f.write(script)
        os.chmod(opener, 0o755)
        return dict(env, PATH=bin_dir + ":" + os.environ["PATH"])

    def wait_received(self, count=1, timeout=10):
        """The launches, once count of them have arrived: the target runs on
        after the launcher has ended."""
        end = time.monotonic() + timeout
        while time.monotonic() < end and len(self.received()) < count:
            time.sleep(0.05)
        return self.received()

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Run:
    """One run of the program."""

    def __init__(self, x, install, args=(), cwd=None, env=None, command=None, **popen):
        self.x = x
        self.started = time.time()
        # The timer cannot have been armed before this (monotonic clock, as
        # the program's own).
        self.began = time.monotonic()
        self.shown = None  # when window() first saw the window: it was armed by then
        self.proc = subprocess.Popen(
            command or [install.exe, *args], cwd=cwd or install.root, env=env or x.env,
            stdout=subprocess.PIPE, stderr=popen.pop("stderr", subprocess.PIPE), text=True, errors="replace",
            **popen)

    def window(self, timeout=10):
        """The program's viewable top-level window."""
        def find():
            for w in self.x.windows_of(self.proc.pid):
                if self.x.geometry(w)[4]:
                    return w
            return None
        try:
            wid = wait_for(find, timeout, "the window did not appear")
            if self.shown is None:
                self.shown = time.monotonic()
            return wid
        except AssertionError:
            # Say what the program did meanwhile.
            state = "still running" if self.proc.poll() is None else "ended with %s" % self.proc.returncode
            windows = [(w, self.x.geometry(w)) for w in self.x.windows_of(self.proc.pid)]
            if self.proc.poll() is not None:
                state += ": " + self.proc.stderr.read()
            raise AssertionError("the window did not appear; program %s; its windows %s" % (state, windows))

    def error_boxes(self):
        """The program's error boxes up right now."""
        return [w for w in self.x.windows_of(self.proc.pid)
                if "_NET_WM_WINDOW_TYPE_DIALOG" in self.x.xprop("-id", str(w), "_NET_WM_WINDOW_TYPE")]

    def error_box(self, timeout=10):
        """The program's error box, once it is up."""
        return wait_for(self.error_boxes, timeout, "no error box")[0]

    def dismiss_box(self):
        self.x.run("xdotool", "key", "--window", str(self.error_box()), "Escape")

    def runs_until(self, deadline):
        """Whether the program is still running at deadline (monotonic); returns
        as soon as it ends, if it ends before."""
        try:
            self.proc.wait(max(0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            return True
        return False

    def until_tick(self, delay, margin=MARGIN):
        """The time by which a timer of delay seconds has ticked and been acted
        on: measured from the window shown (see window()), as the timer is
        armed before the window is mapped."""
        if self.shown is None:
            raise AssertionError("the window has not been seen yet")
        return self.shown + delay + margin

    def before_tick(self, delay):
        """The time before which a timer of delay seconds cannot have ticked."""
        return self.began + delay

    def stopped(self, timeout=10):
        """Waits until the program is stopped (SIGSTOP taken)."""
        wait_stopped(self.proc.pid, timeout)

    def wait(self, timeout=15):
        """The exit status, once the program has ended and so has every process
        holding its output streams: a target it started inherits them, so what
        the target records is in by then."""
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.communicate()
            raise AssertionError("the program did not end")
        self.stdout, self.stderr = out, err
        return self.proc.returncode

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        # Closed, not read to their end: a target started by the run may
        # hold them open for long.
        for pipe in (self.proc.stdout, self.proc.stderr):
            if pipe:
                pipe.close()


class E2E(unittest.TestCase):
    """A test of the real executable; SHARED_SERVER gives the whole class
    one X server (with a window manager or not) in self.x."""

    SHARED_SERVER = None

    @classmethod
    def setUpClass(cls):
        if cls.SHARED_SERVER is not None:
            cls.x = XServer(wm=cls.SHARED_SERVER == "wm").__enter__()

    @classmethod
    def tearDownClass(cls):
        if cls.SHARED_SERVER is not None:
            cls.x.__exit__(None, None, None)

    def install(self, ini=None, **kw):
        inst = Install(ini, **kw)
        self.addCleanup(inst.cleanup)
        return inst

    def _free_display(self):
        """A display number no server has, held for this test: both of its
        names bound (the abstract one, which Xlib tries first, and the file),
        neither listening, so a client is refused there and no server can take
        the number meanwhile. Returns the number and the file's socket."""
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        for number in range(90, 200):
            path = "/tmp/.X11-unix/X%d" % number
            hold, sock = socket.socket(socket.AF_UNIX), socket.socket(socket.AF_UNIX)
            try:
                hold.bind("\0" + path)
                sock.bind(path)
            except OSError:
                hold.close()
                sock.close()
                continue
            self.addCleanup(hold.close)
            self.addCleanup(os.unlink, path)
            self.addCleanup(sock.close)
            return number, sock
        raise AssertionError("no free display number")

    def dead_display(self):
        """The DISPLAY name of a display that no server serves."""
        return ":%d" % self._free_display()[0]

    def silent_display(self):
        """A display that accepts the connection but never answers; returns
        its DISPLAY name. Its number is the first one free: files run side by
        side, each with X servers of its own."""
        number, sock = self._free_display()
        sock.listen(5)
        if not hasattr(self, "silent_sockets"):
            self.silent_sockets = {}
        self.silent_sockets[":%d" % number] = sock
        return ":%d" % number

    def connected(self, display, timeout=10):
        """Waits until a client has connected to a silent display (and is
        waiting for the answer that never comes)."""
        sock = self.silent_sockets[display]
        sock.settimeout(timeout)
        try:
            conn, _ = sock.accept()
        except socket.timeout:
            raise AssertionError("nobody connected to " + display)
        self.addCleanup(conn.close)

    def without_proc(self):
        """What to put before a command to run it where /proc shows nothing
        (an empty file system mounted over it); skips the test where that
        cannot be done."""
        if shutil.which("unshare") is None or os.geteuid() != 0:
            self.skipTest("needs unshare as root")
        return ["unshare", "-m", "sh", "-c", 'mount -t tmpfs none /proc && exec "$@"', "sh"]

    def start(self, x, inst, **kw):
        run = Run(x, inst, **kw)
        self.addCleanup(run.kill)
        return run
