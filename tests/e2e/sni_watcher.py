"""A status-notifier watcher on the session bus, as a panel's tray would
run one, and other names' owners. Lines on standard input:
  own      owns the watcher's name (org.kde.StatusNotifierWatcher, or the
           one given with --name), IsStatusNotifierHostRegistered false
           (with --bad the property answers a string, as a squatter might);
           items register with it (RegisterStatusNotifierItem), are listed
           in RegisteredStatusNotifierItems and said by
           StatusNotifierItemRegistered, as a panel's watcher does
  host     registers a host and says StatusNotifierHostRegistered
  name N   owns the name N
  drop     gives up every name it owns
Each is answered with a line ("owned TIME", "host TIME", "named TIME",
"dropped TIME"), TIME the wall-clock time it took effect. Runs under the system's Python,
which has GLib's bindings."""

import argparse
import sys
import time

from gi.repository import Gio, GLib

ap = argparse.ArgumentParser()
ap.add_argument("--name", default="org.kde.StatusNotifierWatcher")
ap.add_argument("--bad", action="store_true")
args = ap.parse_args()

XML = """<node><interface name="%s">
<method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<signal name="StatusNotifierHostRegistered"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
</interface></node>""" % args.name

host = False
owned = []
items = []
conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def get_property(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    return GLib.Variant("s", "yes") if args.bad else GLib.Variant("b", host)


def method_call(connection, sender, path, interface, method, parameters, invocation):
    # As KDE's watcher: a path alone is the sender's object.
    service = parameters.unpack()[0]
    item = sender + service if service.startswith("/") else service
    items.append(item)
    invocation.return_value(None)
    connection.emit_signal(None, "/StatusNotifierWatcher", args.name, "StatusNotifierItemRegistered",
                           GLib.Variant("(s)", (item,)))


def own(name, said):
    def acquired(*_):
        print("%s %.6f" % (said, time.time()), flush=True)
    owned.append(Gio.bus_own_name_on_connection(conn, name, Gio.BusNameOwnerFlags.NONE, acquired, None))


def step(channel, condition):
    global host
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    words = line.split()
    if words == ["own"]:
        node = Gio.DBusNodeInfo.new_for_xml(XML)
        conn.register_object("/StatusNotifierWatcher", node.interfaces[0], method_call, get_property, None)
        own(args.name, "owned")
    elif words == ["host"]:
        host = True
        conn.emit_signal(None, "/StatusNotifierWatcher", args.name, "StatusNotifierHostRegistered", None)
        conn.flush_sync(None)
        print("host %.6f" % time.time(), flush=True)
    elif len(words) == 2 and words[0] == "name":
        own(words[1], "named")
    elif words == ["drop"]:
        while owned:
            Gio.bus_unown_name(owned.pop())
        conn.flush_sync(None)
        print("dropped %.6f" % time.time(), flush=True)
    return True


loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, step)
print("ready", flush=True)
loop.run()
