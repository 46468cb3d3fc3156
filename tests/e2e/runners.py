"""The programs that start autostart entries at log-in, driven as a session
drives them: GLib (its autostart checks, then `gio launch`), openbox's autostart script, and systemd's
autostart generator. Each takes the environment of a private home (HOME,
XDG_CONFIG_HOME, XDG_CONFIG_DIRS) so that only that home's entries count."""

import os
import re
import shlex
import subprocess
import tempfile

OPENBOX_AUTOSTART = "/usr/lib/x86_64-linux-gnu/openbox-xdg-autostart"
SYSTEMD_GENERATOR = "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator"
RUNNERS = ("gio", "openbox", "systemd")


def gio_launch(entry, env):
    """GLib starts one entry by the desktop-entry rules (TryExec included)."""
    return subprocess.run(["gio", "launch", entry], env=env, capture_output=True, text=True, timeout=20)


# What a GLib session (gnome-session, for one) asks of an autostart entry
# before it starts it; the system's python, which has GLib's bindings.
GLIB_AUTOSTART_CHECK = """
import sys, gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
try:
    info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
except TypeError:  # the constructor gave nothing
    info = None
if info is None:
    sys.exit("cannot be loaded (TryExec or Exec not found, or not a valid entry)")
if info.get_is_hidden():
    sys.exit("Hidden")
if not info.get_show_in(None):
    sys.exit("not for this desktop")
"""


def glib_autostart(entry, env):
    """A GLib session's start of one entry: None when it started, else why not."""
    check = subprocess.run(["/usr/bin/python3", "-c", GLIB_AUTOSTART_CHECK, entry], env=env,
                           capture_output=True, text=True, timeout=20)
    if check.returncode != 0:
        return check.stderr.strip().splitlines()[-1]
    p = gio_launch(entry, env)
    return None if p.returncode == 0 else p.stderr.strip()


def openbox_autostart(env):
    """Openbox's session start: every autostart entry that should run is
    handed to `sh -c "exec <Exec>"` in the background."""
    return subprocess.run([OPENBOX_AUTOSTART], env=env, capture_output=True, text=True, timeout=20)


def openbox_list(env):
    """What openbox's script would run: {entry path: reason it is skipped,
    or None when it runs}."""
    out = subprocess.run([OPENBOX_AUTOSTART, "--list"], env=env, capture_output=True, text=True,
                         timeout=20, check=True).stdout
    found = {}
    for block in out.split("\n\n"):
        path = re.search(r"File: (.*)", block)
        if path:
            excluded = re.search(r"\* Excluded by: (.*)", block)
            found[path.group(1)] = excluded.group(1) if excluded else None
    return found


def systemd_generate(env):
    """systemd's generator over the home's autostart entries: ({entry path:
    the [Service] keys of the unit it wrote}, its log, which names every
    entry it skipped and why)."""
    out = tempfile.mkdtemp(prefix="vornhale-generator-")
    p = subprocess.run([SYSTEMD_GENERATOR, out], env=dict(env, SYSTEMD_LOG_TARGET="console", SYSTEMD_LOG_LEVEL="debug"),
                       capture_output=True, text=True, timeout=20)
    units = {}
    for name in os.listdir(out):
        path = os.path.join(out, name)
        if not name.endswith(".service"):
            continue
        keys = {}
        with open(path, encoding="utf-8") as f:
            for line in f:
                k, sep, v = line.rstrip("\n").partition("=")
                if sep:
                    keys.setdefault(k, v)
        units[keys["SourcePath"]] = keys
    subprocess.run(["rm", "-rf", out])
    return units, p.stderr


def service_argv(unit):
    """The command of a generated unit's ExecStart=, as the user manager
    splits it (our paths hold no characters its C escapes would touch)."""
    line = unit["ExecStart"].lstrip(":-+!@")
    return shlex.split(line.replace("%%", "%"))


def start_service(unit, env):
    """Starts a generated unit's command detached, as the user manager does."""
    return subprocess.Popen(service_argv(unit), env=env, start_new_session=True,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def start_at_login(runner, entry, env):
    """Starts one entry the way runner does at log-in (openbox starts every
    entry of the home). Returns None, or why the runner would not start it."""
    if runner == "gio":
        return glib_autostart(entry, env)
    if runner == "openbox":
        skipped = openbox_list(env).get(entry, "not found")
        if skipped is None:
            openbox_autostart(env)
        return skipped
    units, log = systemd_generate(env)
    if entry not in units:
        return log.strip() or "no unit"
    # The unit's process is the program, which ends once it has started
    # the target: wait for that, as the user manager would see it end.
    with start_service(units[entry], env) as p:
        try:
            p.wait(60)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            return "the unit's command did not end"
    return None


def dex_list(env):
    """What `dex -a` (dry run) would start: the entry paths it names."""
    out = subprocess.run(["dex", "-a", "-d", "-v"], env=env, capture_output=True, text=True, timeout=20)
    return [line.split(": ", 1)[1] for line in out.stdout.splitlines() if line.startswith("Autostart file: ")]


def starts_at_login(env, entries):
    """How many of entries openbox's script, dex and systemd's generator
    would each start at log-in: {runner: count}."""
    openbox = openbox_list(env)
    units, _ = systemd_generate(env)
    dex = dex_list(env)
    return {"openbox": sum(1 for e in entries if e in openbox and openbox[e] is None),
            "dex": sum(1 for e in entries if e in dex),
            "systemd": sum(1 for e in entries if e in units)}
