"""A status-notifier watcher on the session bus, as a panel's tray would
run one: owns org.kde.StatusNotifierWatcher when a line arrives on standard
input, with IsStatusNotifierHostRegistered false; registers a host (and
says StatusNotifierHostRegistered) at the next line, printing the
time. Runs under the system's Python, which has GLib's bindings."""

import sys
import time

from gi.repository import Gio, GLib

XML = """<node><interface name="org.kde.StatusNotifierWatcher">
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<signal name="StatusNotifierHostRegistered"/>
</interface></node>"""

host = False
conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def get_property(connection, sender, path, interface, name):
    return GLib.Variant("b", host)


def step(channel, condition):
    global host
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    if line.strip() == "own":
        node = Gio.DBusNodeInfo.new_for_xml(XML)
        conn.register_object("/StatusNotifierWatcher", node.interfaces[0], None, get_property, None)
        Gio.bus_own_name_on_connection(conn, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                                       lambda *a: print("owned", flush=True), None)
    elif line.strip() == "host":
        host = True
        conn.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                         "StatusNotifierHostRegistered", None)
        conn.flush_sync(None)
        print("host %.6f" % time.time(), flush=True)
    return True


loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, step)
print("ready", flush=True)
loop.run()
