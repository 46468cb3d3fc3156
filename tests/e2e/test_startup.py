"""Start-up as a hostile environment makes it: a display that stops
answering, a settings file too large to read soon, close requests while
nothing has been launched yet, and a failure box closed by a close request."""

import os
import resource
import select
import signal
import socket
import struct
import threading
import time
import unittest

from harness import E2E, SANITIZED, settings, wait_for

# The program's bound on each wait for the server during start-up.
ANSWER_SECONDS = 10
# "At once": what a close request may take while nothing has been launched.
AT_ONCE = 2


def read_exactly(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            raise ConnectionError("closed during the set-up")
        data += chunk
    return data


class StallingDisplay:
    """A display socket standing in for a real server: it passes the
    connection set-up and then the traffic through to that server, until the
    client sends a request holding stall_at (at once when it is None); from
    then on it passes no byte either way and keeps the connection open, as a
    server that hangs does."""

    def __init__(self, real_display, stall_at=None):
        self.real_path = "/tmp/.X11-unix/X" + real_display.lstrip(":")
        self.stall_at = stall_at
        self.stalled = threading.Event()  # a request is waiting that will never be served
        self.sock = socket.socket(socket.AF_UNIX)
        for number in range(90, 200):
            self.path = "/tmp/.X11-unix/X%d" % number
            try:
                self.sock.bind(self.path)
                break
            except OSError:
                continue
        else:
            raise RuntimeError("no free display number")
        self.display = ":%d" % number
        self.sock.listen(5)
        self.held = []
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                client, _ = self.sock.accept()
            except OSError:
                return  # closed
            threading.Thread(target=self._relay, args=(client,), daemon=True).start()

    def _relay(self, client):
        server = socket.socket(socket.AF_UNIX)
        self.held += [client, server]
        try:
            server.connect(self.real_path)
            head = read_exactly(client, 12)
            order = "<" if head[:1] == b"l" else ">"
            name_len, data_len = struct.unpack(order + "HH", head[6:10])
            pad = lambda n: (n + 3) // 4 * 4
            server.sendall(head + read_exactly(client, pad(name_len) + pad(data_len)))
            reply = read_exactly(server, 8)
            extra = struct.unpack(order + "H", reply[6:8])[0] * 4
            client.sendall(reply + read_exactly(server, extra))
            while self.stall_at is not None:
                for ready in select.select([client, server], [], [])[0]:
                    data = ready.recv(65536)
                    if not data:
                        return
                    if ready is client and self.stall_at in data:
                        self.stall_at = None
                        self.stalled.set()
                        break
                    (server if ready is client else client).sendall(data)
            while True:  # swallowed: nothing reaches the server any more
                data = client.recv(65536)
                if not data:
                    return
                self.stalled.set()
        except OSError:
            pass

    def close(self):
        self.sock.close()
        for s in self.held:
            s.close()
        os.unlink(self.path)


# Where the server stops answering, and what the program then says: inside
# the connect (Xlib's own requests after the set-up), at the first request
# of ours (the atoms), and at the first wait after the window is made (the
# fonts and the rendering extension).
STALLS = {
    "connect": (None, r'cannot open display ":\d+" \(no answer\)'),
    "atoms": (b"WM_DELETE_WINDOW", r'display ":\d+" does not answer'),
    "after the window is made": (b"vornhale\0Vornhale\0", r'display ":\d+" does not answer'),
}


class CloseAtStartUp(E2E):
    SHARED_SERVER = "bare"

    def stalled_run(self, stall_at):
        """A run whose display stops answering at stall_at, once it is waiting."""
        proxy = StallingDisplay(self.x.display, stall_at)
        self.addCleanup(proxy.close)
        inst = self.install()
        inst.write("Vornhale.ini", settings(inst.recorder()))
        run = self.start(self.x, inst, env=dict(self.x.env, DISPLAY=proxy.display))
        self.assertTrue(proxy.stalled.wait(10), "the program never waited on the stalled server")
        return inst, run

    def test_close_request_while_the_server_stalls_ends_the_run_at_once(self):
        for where, (stall_at, _) in STALLS.items():
            with self.subTest(where):
                inst, run = self.stalled_run(stall_at)
                started = time.monotonic()
                run.proc.send_signal(signal.SIGTERM)
                self.assertEqual(run.wait(), 0)
                self.assertLess(time.monotonic() - started, AT_ONCE, "the close request waited for the server")
                self.assertEqual(run.stderr, "")
                self.assertEqual(inst.received(), [])

    def test_server_that_stalls_ends_the_run_with_a_message(self):
        for where, (stall_at, message) in STALLS.items():
            with self.subTest(where):
                inst, run = self.stalled_run(stall_at)
                started = time.monotonic()
                self.assertEqual(run.wait(timeout=ANSWER_SECONDS + 5), 1)
                self.assertGreater(time.monotonic() - started, ANSWER_SECONDS - 1, "gave up before its bound")
                self.assertRegex(run.stderr, "^vornhale: " + message + "\n$")
                self.assertEqual(inst.received(), [])

    @unittest.skipIf(SANITIZED, "the sanitizers' runtime makes the read far slower; the point is the signal")
    def test_close_request_while_reading_a_huge_settings_file(self):
        inst = self.install()
        path = inst.write("Vornhale.ini", settings(inst.recorder()))
        os.truncate(path, 2 << 30)  # 2 GiB, sparse: it costs no disk
        run = self.start(self.x, inst)

        def reading():
            try:
                return any(os.readlink("/proc/%d/fd/%s" % (run.proc.pid, fd)) == path
                           for fd in os.listdir("/proc/%d/fd" % run.proc.pid))
            except OSError:
                return False
        wait_for(reading, 10, "the settings file was never opened")
        started = time.monotonic()
        run.proc.send_signal(signal.SIGTERM)
        self.assertEqual(run.wait(), 0)
        self.assertLess(time.monotonic() - started, AT_ONCE, "the close request waited for the read")
        self.assertEqual(inst.received(), [])


class FailureBoxClosed(E2E):
    SHARED_SERVER = "wm"

    def test_a_failure_box_closed_by_a_close_request_keeps_exit_code_1(self):
        def few_files():
            # 0-2 and the X connection: the settings file cannot be opened.
            resource.setrlimit(resource.RLIMIT_NOFILE, (4, 4))

        failures = {"missing target": ({"ini": settings("/nonexistent/target")}, {})}
        if not SANITIZED:  # the sanitizers' own checks need descriptors of their own
            failures["settings that cannot be read"] = ({"ini": settings("/nonexistent/target")},
                                                        {"preexec_fn": few_files})
        closes = {
            "SIGTERM": lambda run, box: run.proc.send_signal(signal.SIGTERM),
            "window manager's close": lambda run, box: self.x.send_close(box),
        }
        for failure, (install_kw, run_kw) in failures.items():
            for close, do_close in closes.items():
                with self.subTest(failure=failure, close=close):
                    inst = self.install(**install_kw)
                    run = self.start(self.x, inst, **run_kw)
                    box = run.error_box()
                    wait_for(lambda: self.x.geometry(box)[4], 10, "the box is not shown")
                    do_close(run, box)
                    self.assertEqual(run.wait(), 1)
                    self.assertEqual(run.stderr.count("vornhale: "), 1, run.stderr)


if __name__ == "__main__":
    unittest.main()
