"""A tray app as the status-notifier protocol has one: it owns a name of
its own on the session bus, offers a StatusNotifierItem there, and after
--after seconds registers it with the watcher (org.kde.StatusNotifierWatcher)
by that name, or, with --path, by its object's path (the watcher then
takes the sender's name). It writes the wall-clock time of the
registration's answer to --said, then runs until killed. Runs under the
system's Python, which has GLib's bindings."""

import argparse
import os
import time

from gi.repository import Gio, GLib

ap = argparse.ArgumentParser()
ap.add_argument("--after", type=float, default=0)
ap.add_argument("--said", required=True)
ap.add_argument("--path", action="store_true")
args = ap.parse_args()

XML = """<node><interface name="org.kde.StatusNotifierItem">
<property name="Id" type="s" access="read"/>
<property name="Status" type="s" access="read"/>
</interface></node>"""

conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)
node = Gio.DBusNodeInfo.new_for_xml(XML)
conn.register_object("/StatusNotifierItem", node.interfaces[0], None,
                     lambda *a: GLib.Variant("s", "Active" if a[4] == "Status" else "vornhale-test"), None)
name = "org.kde.StatusNotifierItem-%d-1" % os.getpid()


def register():
    service = "/StatusNotifierItem" if args.path else name
    conn.call_sync("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                   "RegisterStatusNotifierItem", GLib.Variant("(s)", (service,)), None, Gio.DBusCallFlags.NONE, -1,
                   None)
    with open(args.said, "w") as f:
        f.write("%.6f\n" % time.time())
    return False


def owned(*_):
    GLib.timeout_add(int(args.after * 1000), register)


Gio.bus_own_name_on_connection(conn, name, Gio.BusNameOwnerFlags.NONE, owned, None)
GLib.MainLoop().run()
