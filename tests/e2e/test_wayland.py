"""The splash on a Wayland desktop, drawn natively: on sway (a layer-shell
overlay) and on weston (no layer shell: an undecorated xdg-shell
toplevel), each headless, run by an ordinary user, with Xwayland ready to
start for any client that connects to X. The program is given both
WAYLAND_DISPLAY and DISPLAY, as a session gives them."""

import glob
import json
import os
import shutil
import signal
import subprocess
import time
import unittest

from harness import BIN, BUILD, E2E, SANITIZED, XServer, recorded_settings as settings, wait_for
from wayland import SIZE, Compositor, Pointer, bounds_of_colour, differing, find_grey_box

BTNFACE = (0xF0, 0xF0, 0xF0)
WIDTH, HEIGHT = 262, 223
STOP_SIGN = (0xD0, 0x20, 0x20)
BUTTON_BORDER = (0x00, 0x78, 0xD7)
# The label's place in the window (res/UMain.dfm) and a point on the
# picture away from it.
LABEL = (140, 192, 81, 20)
ON_PICTURE = (30, 30)


class Native(E2E):
    def run_splash(self, comp, ini):
        inst = self.install(ini)
        comp.give(inst.root)
        proc = comp.start(inst.exe, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.end, proc)
        return inst, proc

    @staticmethod
    def end(proc):
        if proc.poll() is None:
            proc.kill()
        proc.communicate()

    def splash_on_screen(self, comp, path):
        """The splash's box on a screenshot, once it has been painted: the
        picture's grey, BTNFACE, spans it whole."""
        return wait_for(lambda: find_grey_box(comp.screenshot(path), BTNFACE, WIDTH, HEIGHT), 10,
                        "the splash was not painted")

    def x11_splash(self, path):
        """A screenshot of the same splash on X, and its box there."""
        with XServer(size="%dx%d" % SIZE) as x:
            inst = self.install("[Timer]\nDelay=30\n")
            run = self.start(x, inst)
            left, top, w, h, _ = x.geometry(run.window())
            wait_for(lambda: bounds_of_colour(x.screenshot(path), BTNFACE) == (left, top, w, h), 10,
                     "the X splash was not painted")
            run.proc.send_signal(signal.SIGTERM)
            run.wait()
            return left, top, w, h

    def records(self, comp):
        with open(os.path.join(comp.env["XDG_STATE_HOME"], "vornhale", "starts.jsonl")) as f:
            return [json.loads(line) for line in f]

    def touching(self, comp):
        """An installation for comp whose target, after 1 s, makes the
        file it returns."""
        inst = self.install()
        opened = os.path.join(inst.root, "opened")
        inst.write("Vornhale.ini", settings("/usr/bin/touch", delay=1, params=opened))
        comp.give(inst.root)
        return inst, opened

    def last_record(self, comp):
        """The last run's own line (not its observer's, which may come after)."""
        with open(os.path.join(comp.env["XDG_STATE_HOME"], "vornhale", "starts.jsonl")) as f:
            lines = [json.loads(line) for line in f]
        return [r for r in lines if r["kind"] == "launch"][-1]


class Sway(Native):
    def test_native_overlay_centred_as_on_x_and_no_xwayland(self):
        with Compositor("sway") as comp:
            inst, proc = self.run_splash(comp, "[Vornhale]\nRecord=1\n[Timer]\nDelay=30\n")
            shot = os.path.join(inst.root, "wayland.png")
            left, top, w, h = self.splash_on_screen(comp, shot)
            self.assertEqual((w, h), (WIDTH, HEIGHT))
            # Centred by the compositor: the half pixel either way.
            self.assertIn(left, ((SIZE[0] - WIDTH) // 2, (SIZE[0] - WIDTH + 1) // 2))
            self.assertIn(top, ((SIZE[1] - HEIGHT) // 2, (SIZE[1] - HEIGHT + 1) // 2))
            # An overlay, not a window in the tree.
            tree = comp.run("swaymsg", "-t", "get_tree")
            self.assertNotIn('"pid": %d' % proc.pid, tree)
            # The same pixels as the X11 splash's.
            x_shot = os.path.join(inst.root, "x11.png")
            x_box = self.x11_splash(x_shot)
            self.assertEqual(differing(shot, x_shot, (left, top, w, h), x_box), 0)
            self.assertFalse(comp.xwayland_running(), comp.processes())
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(10), 0)
            record = self.last_record(comp)
            self.assertEqual((record["outcome"], record["reason"]), ("cancelled", "ended by SIGTERM"))
            self.assertIsNotNone(record["shown"])
            self.assertFalse(comp.xwayland_running(), comp.processes())
            # Whereas an X client makes the compositor start Xwayland.
            comp.run("xprop", "-root", "-display", comp.x_display, check=False)
            self.assertTrue(comp.xwayland_running(), "Xwayland on demand is not set up: %s" % comp.processes())

    def test_opens_the_target_after_the_delay(self):
        with Compositor("sway") as comp:
            inst = self.install()
            inst.write("Vornhale.ini", settings(inst.recorder(), delay=1, params="one two"))
            comp.give(inst.root)
            began = time.monotonic()
            proc = comp.start(inst.exe, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            self.addCleanup(self.end, proc)
            out, err = proc.communicate(timeout=15)
            self.assertEqual(proc.returncode, 0, err)
            self.assertGreaterEqual(time.monotonic() - began, 1)
            got = inst.wait_received()
            self.assertEqual(len(got), 1)
            self.assertEqual(got[0][2:], ["arg=[one]", "arg=[two]"])
            self.assertIsNotNone(self.last_record(comp)["opened"])
            self.assertFalse(comp.xwayland_running(), comp.processes())

    def test_a_wayland_compositor_is_a_compositor_for_the_program_and_for_check(self):
        with Compositor("sway") as comp:
            inst = self.install()
            inst.write("Vornhale.ini", settings(inst.recorder(), delay=1) + "WaitFor=compositor\nMaxDelay=30\n")
            setup = os.path.join(inst.root, "vornhale-setup")
            shutil.copy(os.path.join(BUILD, "vornhale-setup"), setup)
            comp.give(inst.root)
            report = comp.run(setup, "check", inst.dir)
            self.assertIn("compositor: held: a Wayland compositor", report)
            # What the observer will see of the target here: no X window.
            self.assertIn("its first native Wayland window (the compositor's list of windows, by the process sway "
                          "names for it)", report)
            self.assertNotIn("X window", report)
            proc = comp.start(inst.exe, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            self.addCleanup(self.end, proc)
            proc.communicate(timeout=20)
            self.assertEqual(proc.returncode, 0)
            record = self.last_record(comp)
            self.assertEqual(record["outcome"], "opened")
            # At the delay's end, not at the ceiling.
            self.assertLess(record["waited"]["compositor"] - record["delay_over"], 0.5)
            self.assertEqual(len(inst.wait_received()), 1)
            self.assertFalse(comp.xwayland_running(), comp.processes())

    def test_a_native_window_of_the_target_is_recorded_and_after_holds_on_it(self):
        if not shutil.which("zenity"):
            self.skipTest("zenity (GTK) is not installed")
        with Compositor("sway") as comp:
            # Two set-ups, as vornhale-setup makes them: the first opens a
            # GTK program on Wayland, the second waits until it is ready.
            data = os.path.join(comp.env["XDG_DATA_HOME"], "vornhale")
            first, second = os.path.join(data, "gtk"), os.path.join(data, "next")
            for folder in (first, second):
                os.makedirs(folder)
                shutil.copy(BIN, folder)
            with open(os.path.join(first, "Vornhale.ini"), "w") as f:
                f.write(settings("/usr/bin/zenity", delay=1, params="--info --text=ready"))
            inst = self.install()
            with open(os.path.join(second, "Vornhale.ini"), "w") as f:
                f.write(settings(inst.recorder(), delay=1) + "WaitFor=after:gtk\nMaxDelay=40\n")
            comp.give(inst.root)
            comp.give(comp.env["XDG_DATA_HOME"])
            env = dict(comp.env, GDK_BACKEND="wayland", NO_AT_BRIDGE="1")
            a = comp.start(os.path.join(first, "vornhale"), env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True)
            self.addCleanup(self.end, a)
            b = comp.start(os.path.join(second, "vornhale"), env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
            self.addCleanup(self.end, b)
            self.assertEqual(a.wait(20), 0)
            self.assertEqual(b.wait(30), 0)
            lines = self.records(comp)
            gtk = [l for l in lines if l["setup"] == "gtk"]
            window = [l for l in gtk if l["kind"] == "wayland_window"]
            self.assertEqual(len(window), 1, gtk)
            # Its pid, as sway tells it: zenity's own.
            tree = comp.run("swaymsg", "-t", "get_tree")
            self.assertIn('"pid": %d' % window[0]["pid"], tree)
            opened = [l for l in gtk if l["kind"] == "launch"][0]["opened"]
            self.assertLess(window[0]["window"] - opened, 10)
            nxt = [l for l in lines if l["setup"] == "next" and l["kind"] == "launch"][0]
            self.assertEqual(nxt["outcome"], "opened")
            # Held when the window came, not at the ceiling.
            self.assertLess(abs(nxt["waited"]["after:gtk"] - window[0]["window"]), 1.5)
            self.assertFalse(comp.xwayland_running(), comp.processes())

    def test_a_native_window_is_the_targets_only(self):
        if not shutil.which("zenity"):
            self.skipTest("zenity (GTK) is not installed")
        # (what, sway's IPC known to the program, a zenity of another program's
        # up before, the target, whether a wayland_window is recorded)
        cases = [
            ("by pid", True, False, "/usr/bin/zenity", True),
            ("by app id", False, False, "/usr/bin/zenity", True),
            ("another's window, by pid", True, True, "/bin/sleep", False),
            ("another's window, by app id", False, True, "/bin/sleep", False),
        ]
        for what, ipc, other, target, seen in cases:
            with self.subTest(what), Compositor("sway") as comp:
                env = dict(comp.env, GDK_BACKEND="wayland", NO_AT_BRIDGE="1")
                if other:
                    z = comp.start("zenity", "--info", "--text=not the target", env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    self.addCleanup(self.end, z)
                    wait_for(lambda: '"app_id": "zenity"' in comp.run("swaymsg", "-t", "get_tree"), 10,
                             "the other zenity's window")
                if not ipc:
                    del env["SWAYSOCK"]
                params = "3" if target == "/bin/sleep" else "--info --text=target"
                inst = self.install(settings(target, delay=1, params=params))
                comp.give(inst.root)
                proc = comp.start(inst.exe, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                self.addCleanup(self.end, proc)
                self.assertEqual(proc.wait(20), 0)
                # Its window line, or its end's (sleep ends after 3 s).
                kinds = wait_for(lambda: [l["kind"] for l in self.records(comp)
                                          if {"wayland_window", "target"} & {l["kind"]}], 15,
                                 "the observer wrote nothing")
                self.assertEqual("wayland_window" in kinds, seen, kinds)

    def test_wait_cursor_only_over_the_label(self):
        with Compositor("sway") as comp:
            inst, proc = self.run_splash(comp, "[Vornhale]\nRecord=1\n[Timer]\nDelay=30\n")
            left, top, _, _ = self.splash_on_screen(comp, os.path.join(inst.root, "shot.png"))
            # The screen before there is any pointer, and then with it: where
            # they differ is the cursor.
            plain = comp.screenshot(os.path.join(inst.root, "plain.png"))
            pointer = Pointer(comp)
            self.addCleanup(pointer.close)

            def watch(box, px, py):
                """The watch's hot spot is its middle, not a corner as an arrow's."""
                l, t, w, h = box
                return l + w // 4 < px < l + w * 3 // 4 and t + h // 4 < py < t + h * 3 // 4

            def cursor_at(px, py, settled=lambda box: True):
                """The cursor's box on the screen with the pointer at px, py,
                once settled(box), or after 5 s: the program sets its cursor
                once the compositor has told it of the pointer."""
                pointer.move(px, py)
                end = time.monotonic() + 5
                while True:
                    with_cursor = comp.screenshot(os.path.join(inst.root, "cursor.png"), cursor=True)
                    diff = os.path.join(inst.root, "diff.png")
                    subprocess.run(["compare", plain, with_cursor, "-compose", "src", "-highlight-color", "white",
                                    "-lowlight-color", "black", diff], capture_output=True)
                    box = bounds_of_colour(diff, (255, 255, 255))
                    if box and settled(box) or time.monotonic() > end:
                        break
                    time.sleep(0.1)
                self.assertIsNotNone(box, "no cursor drawn at %d, %d" % (px, py))
                return box

            outside = (left + ON_PICTURE[0], top + ON_PICTURE[1])
            over_label = (left + LABEL[0] + 20, top + LABEL[1] + 8)
            box_outside = cursor_at(*outside)
            box_label = cursor_at(*over_label, settled=lambda box: watch(box, *over_label))
            box_again = cursor_at(*outside, settled=lambda box: box == box_outside)
            self.assertFalse(watch(box_outside, *outside), box_outside)
            self.assertTrue(watch(box_label, *over_label), "no wait cursor over the label: %s" % (box_label,))
            self.assertEqual(box_again, box_outside, "the wait cursor outside the label")

    def test_error_box_when_the_target_cannot_be_opened(self):
        with Compositor("sway") as comp:
            inst, proc = self.run_splash(comp, settings("/nonexistent/target", delay=1))
            shot = os.path.join(inst.root, "box.png")
            sign = wait_for(lambda: bounds_of_colour(comp.screenshot(shot), STOP_SIGN), 10, "no error box")
            button = bounds_of_colour(shot, BUTTON_BORDER)
            self.assertIsNotNone(button)
            # Beside its sign, in the screen's middle third.
            self.assertLess(sign[0], button[0])
            self.assertTrue(SIZE[0] / 6 < button[0] < SIZE[0] * 5 / 6, button)
            self.assertIsNone(proc.poll(), "the program did not wait for the box")
            pointer = Pointer(comp)
            self.addCleanup(pointer.close)
            # The program learns of the new pointer when the compositor tells
            # it, which may be after a first click: clicked again, as a user
            # would, until it ends.
            for attempt in range(10):
                pointer.move(button[0] + button[2] // 2 + attempt % 2, button[1] + button[3] // 2)
                pointer.click()
                try:
                    proc.wait(1)
                    break
                except subprocess.TimeoutExpired:
                    pass
            out, err = proc.communicate(timeout=10)
            self.assertEqual(proc.returncode, 1)
            self.assertIn("/nonexistent/target", err)
            self.assertFalse(comp.xwayland_running(), comp.processes())

    def test_an_error_box_without_a_font_says_its_text_once(self):
        # Nothing to draw the box with: the failure is on stderr once (not
        # again with the caption), and the run ends at once with exit 1.
        with Compositor("sway") as comp:
            inst = self.install(settings("/nonexistent/target", delay=1))
            comp.give(inst.root)
            conf = os.path.join(inst.root, "fonts.conf")
            with open(conf, "w") as f:
                f.write('<?xml version="1.0"?><fontconfig><dir>/nonexistent</dir></fontconfig>\n')
            os.chmod(conf, 0o644)
            proc = comp.start(inst.exe, env=dict(comp.env, FONTCONFIG_FILE=conf), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
            self.addCleanup(self.end, proc)
            _, err = proc.communicate(timeout=15)
            self.assertEqual(proc.returncode, 1)
            self.assertEqual(err, 'vornhale: Cannot open "/nonexistent/target": No such file or directory.\n')

    def test_the_compositor_dying_ends_the_run_launching_nothing(self):
        # As X11's dying display: exit 0, nothing opened, the record says so,
        # during the wait and while the error box is up (the launch failed).
        for target, delay, code, outcome in (("/bin/true", 30, 0, "cancelled"),
                                              ("/nonexistent/target", 1, 1, "failed")):
            with self.subTest(target=target), Compositor("sway") as comp:
                inst = self.install()
                inst.write("Vornhale.ini", settings(target, delay=delay))
                comp.give(inst.root)
                proc = comp.start(inst.exe, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                self.addCleanup(self.end, proc)
                self.splash_on_screen(comp, os.path.join(comp.root, "up.png"))
                if code:
                    wait_for(lambda: bounds_of_colour(comp.screenshot(os.path.join(comp.root, "b.png")),
                                                      STOP_SIGN), 10, "no error box")
                os.killpg(comp.proc.pid, signal.SIGKILL)
                proc.communicate(timeout=10)
                self.assertEqual(proc.returncode, code)
                record = self.last_record(comp)
                self.assertEqual(record["outcome"], outcome)
                self.assertIsNone(record["opened"])

    @unittest.skipIf(SANITIZED, "the sanitizers' own checks need descriptors of their own")
    def test_a_descriptor_limit_never_drops_the_target_silently(self):
        # Near the limit the connection is made but a buffer's descriptor
        # cannot be sent: that must not break the connection (a "lost
        # display", exit 0 with nothing opened) nor leave an unseen error
        # box waiting. The target opens, or the run fails saying why.
        with Compositor("sway") as comp:
            # A target that needs no descriptor more than the limit leaves it.
            inst, opened = self.touching(comp)
            for limit in (7, 8, 9, 10):
                with self.subTest(limit=limit):
                    proc = comp.start("sh", "-c", 'ulimit -n %d && exec "$0"' % limit, inst.exe,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                    self.addCleanup(self.end, proc)
                    _, err = proc.communicate(timeout=15)
                    if proc.returncode == 0:
                        wait_for(lambda: os.path.exists(opened), 10, "exit 0, nothing opened: " + err)
                        os.unlink(opened)
                    else:
                        self.assertEqual(proc.returncode, 1)
                        self.assertIn("Too many open files", err)

    def test_a_splash_that_cannot_be_drawn_is_recorded_as_none(self):
        # No buffer can be made (memfd_create fails): a surface without one
        # is not on screen, so the start is recorded without a splash, and
        # why; the target opens all the same.
        with Compositor("sway") as comp:
            inst, opened = self.touching(comp)
            # LeakSanitizer cannot run under a tracer; the other checks can.
            env = dict(comp.env, ASAN_OPTIONS=":".join(filter(None, [comp.env.get("ASAN_OPTIONS"), "detect_leaks=0"])))
            proc = comp.start("strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=memfd_create", "-e",
                              "inject=memfd_create:error=EMFILE", inst.exe, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
            self.addCleanup(self.end, proc)
            _, err = proc.communicate(timeout=15)
            self.assertEqual(proc.returncode, 0, err)
            self.assertTrue(os.path.exists(opened))
            line = self.last_record(comp)
            self.assertEqual((line["outcome"], line["shown"]), ("opened", None))
            self.assertIn("could not be drawn", line["no_splash"])

    def test_a_desktop_of_many_windows_costs_the_observer_one_look_not_one_each(self):
        if not shutil.which("weston-flower"):
            self.skipTest("weston-flower (weston's demo clients) is not installed")
        with Compositor("sway") as comp:
            strangers = [comp.start("weston-flower", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                         for _ in range(200)]
            for p in strangers:
                self.addCleanup(p.kill)
            wait_for(lambda: comp.run("swaymsg", "-t", "get_tree").count('"pid"') >= 200, 30, "200 windows")
            # A target with no window: the observer judges all 200 and
            # keeps watching.
            inst = self.install()
            inst.write("Vornhale.ini", settings("/bin/sleep", delay=1, params="30"))
            comp.give(inst.root)
            run = comp.start(inst.exe, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(self.end, run)
            self.assertEqual(run.wait(15), 0)
            time.sleep(3)
            observers = []
            for stat in glob.glob("/proc/[0-9]*/stat"):
                try:
                    with open(stat) as f:
                        text = f.read()
                    if "(vornhale)" in text and os.stat(stat).st_uid == comp.uid:
                        fields = text.rsplit(")", 1)[1].split()
                        observers.append((int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK"))
                except OSError:
                    pass
            # The observer (and a helper of its, ended, not yet waited for).
            self.assertTrue(observers)
            # One look per batch: a few ms. Looking at sway's tree and /proc
            # for each window took 2.3 s of CPU for 200.
            self.assertLess(max(observers), 0.5, observers)


class Weston(Native):
    def test_undecorated_toplevel_without_layer_shell(self):
        with Compositor("weston") as comp:
            inst, proc = self.run_splash(comp, "[Vornhale]\nRecord=1\n[Timer]\nDelay=30\n")
            shot = os.path.join(inst.root, "wayland.png")
            box = self.splash_on_screen(comp, shot)
            # Where weston puts it; drawn as on X, with no frame of ours.
            x_shot = os.path.join(inst.root, "x11.png")
            x_box = self.x11_splash(x_shot)
            self.assertEqual(differing(shot, x_shot, box, x_box), 0)
            self.assertFalse(comp.xwayland_running(), comp.processes())
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(10), 0)
            record = self.last_record(comp)
            self.assertEqual((record["outcome"], record["reason"]), ("cancelled", "ended by SIGTERM"))
            self.assertFalse(comp.xwayland_running(), comp.processes())


if __name__ == "__main__":
    unittest.main()
