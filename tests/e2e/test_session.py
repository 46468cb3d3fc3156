"""In a real desktop session, under a window manager: the startup-
notification sequence the program was started with is completed and its id
is not passed on; the splash takes no keyboard focus when it appears, yet a
click focuses it and the window manager closes it; and it is withdrawn as
soon as the launch is handed over to the desktop's opener."""

import subprocess
import time
import unittest

from harness import E2E, c_helper, settings, wait_for

# Records the startup id it inherited (if any) and when it started.
ENV_RECORDER = """#!/bin/sh
{ echo "id=[${DESKTOP_STARTUP_ID-unset}]"; echo "time=$(date +%%s.%%N)"; echo END; } >> "%s/received"
sleep %s
exit %d
"""

# A launcher's id with what its quoting must survive, and a time stamp.
STARTUP_ID = 'vornhale-e2e/odd "id" \\ here_TIME4242'


def parse_startup_message(text):
    """A startup-notification message: its type and its keys, unquoted by
    the protocol's rules (double quotes group, a backslash takes the next
    character as it is)."""
    kind, _, rest = text.partition(":")
    keys, i = {}, 0
    while i < len(rest):
        while i < len(rest) and rest[i] == " ":
            i += 1
        eq = rest.find("=", i)
        if eq < 0:
            break
        key, i, value, quoted = rest[i:eq], eq + 1, "", False
        while i < len(rest) and (quoted or rest[i] != " "):
            if rest[i] == "\\" and i + 1 < len(rest):
                value += rest[i + 1]
                i += 2
                continue
            if rest[i] == '"':
                quoted = not quoted
            else:
                value += rest[i]
            i += 1
        keys[key] = value
    return kind, keys


class Listener:
    """A launcher's ear on the root window (startup_listener.c)."""

    def __init__(self, test, tool):
        self.proc = subprocess.Popen([tool], env=test.x.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        test.addCleanup(self.close)
        if self.proc.stdout.readline() != b"ready\n":
            raise AssertionError("the listener did not start")

    def messages(self):
        """Every message broadcast until now, as text."""
        out, _ = self.proc.communicate(timeout=30)
        got = []
        while out:
            length, _, rest = out.partition(b" ")
            got.append(rest[:int(length)].decode("utf-8", "replace"))
            out = rest[int(length) + 1:]
        return got

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for pipe in (self.proc.stdin, self.proc.stdout):
            if not pipe.closed:
                pipe.close()


class Session(E2E):
    SHARED_SERVER = "wm"

    @classmethod
    def setUpClass(cls):
        cls.listener_tool = c_helper("startup_listener")
        super().setUpClass()

    def launch(self, inst, ini, startup_id=None, opener_sleep=0, opener_status=0):
        """A run with a fake desktop opener on PATH, started as a launcher
        with startup_id would start it."""
        inst.write("Vornhale.ini", ini)
        env = inst.with_opener(self.x.env, ENV_RECORDER % (inst.dir, opener_sleep, opener_status))
        env.pop("DESKTOP_STARTUP_ID", None)
        if startup_id is not None:
            env["DESKTOP_STARTUP_ID"] = startup_id
        return self.start(self.x, inst, env=env)

    def focused(self):
        return int(self.x.run("xdotool", "getwindowfocus").strip() or 0)

    def viewable(self, wid):
        return "IsViewable" in self.x.run("xwininfo", "-id", str(wid))

    def prop(self, wid, name):
        return self.x.xprop("-id", str(wid), name).strip()

    def test_the_startup_sequence_is_completed_and_its_id_not_passed_on(self):
        inst = self.install()
        program = inst.write("target.sh", ENV_RECORDER % (inst.dir, 0, 0), 0o755)
        entry = inst.write("app.desktop", "[Desktop Entry]\nType=Application\nName=App\nExec=%s\n" % program)
        document = inst.write("notes.txt", "a document: the desktop's opener takes it")
        for kind, target, startup_id in (("program", program, STARTUP_ID), ("desktop entry", entry, STARTUP_ID),
                                         ("document", document, STARTUP_ID), ("no id", program, None),
                                         ("an id longer than any launcher makes", program, "x" * 5000 + "_TIME7")):
            with self.subTest(kind):
                inst.clear_received()
                listener = Listener(self, self.listener_tool)
                run = self.launch(inst, settings(target, delay=2), startup_id=startup_id)
                wid = run.window()
                answered = startup_id == STARTUP_ID
                if answered:
                    self.assertEqual(self.prop(wid, "_NET_WM_USER_TIME"), "_NET_WM_USER_TIME(CARDINAL) = 4242")
                    self.assertEqual(self.prop(wid, "_NET_STARTUP_ID"),
                                     '_NET_STARTUP_ID(UTF8_STRING) = "vornhale-e2e/odd \\"id\\" \\\\ here_TIME4242"')
                else:
                    self.assertEqual(self.prop(wid, "_NET_WM_USER_TIME"), "_NET_WM_USER_TIME(CARDINAL) = 0")
                    self.assertIn("not found", self.prop(wid, "_NET_STARTUP_ID"))
                # (A target may still hold our output streams: wait for the process only.)
                self.assertEqual(run.proc.wait(15), 0)
                messages = [parse_startup_message(m) for m in listener.messages()]
                self.assertEqual(messages, [("remove", {"ID": startup_id})] if answered else [])
                got = inst.wait_received()
                self.assertEqual(len(got), 1, got)
                self.assertIn("id=[unset]", got[0])

    def test_the_splash_takes_no_focus_but_a_click_and_the_window_manager_close_it(self):
        inst = self.install()
        target = inst.recorder()
        # The window the user is typing in. That the window manager gives it
        # the focus when it appears shows that it does so for a new window
        # that does not decline it.
        typing = subprocess.Popen(["xmessage", "-name", "vornhale-typing", "typing here"], env=self.x.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(typing.wait)
        self.addCleanup(typing.kill)
        typing_wid = wait_for(lambda: [int(w) for w in self.x.run("xdotool", "search", "--classname",
                                                                  "vornhale-typing").split()
                                       if self.viewable(int(w))], 10, "xmessage did not appear")[0]
        wait_for(lambda: self.focused() == typing_wid, 10, "the window manager gives a new window no focus")

        for how in ("taskbar close", "click, then the close key"):
            with self.subTest(how):
                run = self.launch(inst, settings(target, delay=60))
                wid = run.window()
                # The window manager decides on the focus while it takes the
                # window in, before it shows it; allow its request a moment.
                time.sleep(0.5)
                self.assertEqual(self.focused(), typing_wid, "the splash took the focus")
                if how == "taskbar close":
                    self.x.send_close(wid)
                else:
                    left, top, width, height, _ = self.x.geometry(wid)
                    self.x.run("xdotool", "mousemove", "--sync", str(left + width // 4), str(top + height // 4),
                               "click", "1")
                    wait_for(lambda: self.focused() == wid, 10, "a click did not focus the splash")
                    self.x.run("xdotool", "key", "alt+F4")
                self.assertEqual(run.wait(), 0)
                self.assertEqual(inst.received(), [])
                # Back to the user's window for the next round.
                self.x.run("xdotool", "windowactivate", "--sync", str(typing_wid))

    def test_the_splash_is_withdrawn_once_the_opener_runs(self):
        inst = self.install()
        document = inst.write("notes.txt", "a document")
        # The opener runs 3 s: the splash must be gone well before the end.
        for opener_sleep, opener_status, code in ((3, 0, 0), (1, 3, 1)):
            with self.subTest(opener_status=opener_status):
                inst.clear_received()
                run = self.launch(inst, settings(document, delay=1), opener_sleep=opener_sleep,
                                  opener_status=opener_status)
                wid = run.window()
                gone = wait_for(lambda: not self.viewable(wid) and time.time(), 10, "the splash stayed")
                started = float([l for l in inst.wait_received()[0] if l.startswith("time=")][0][5:])
                self.assertLess(gone - started, 1.0, "the splash stayed after the opener started")
                if code:
                    # A failure is still shown; the splash stays withdrawn.
                    run.error_box()
                    self.assertFalse(self.viewable(wid))
                    run.dismiss_box()
                    self.assertEqual(run.wait(), code)
                    self.assertIn("no application is set up to open it", run.stderr)
                    continue
                while run.proc.poll() is None:
                    self.assertFalse(self.viewable(wid), "the splash came back")
                    time.sleep(0.05)
                ended = time.time()
                self.assertEqual(run.proc.returncode, 0)
                self.assertGreater(ended - gone, 2.0, "the splash was not gone well before the end")


if __name__ == "__main__":
    unittest.main()
