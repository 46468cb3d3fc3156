"""Faults a hostile environment brings, at any moment: every run still ends
in a defined way, launches at most once, and reads its settings only from
beside the program."""

import os
import resource
import shutil
import signal
import subprocess
import time
import unittest

from harness import E2E, SANITIZED, XServer, settings, wait_stopped


class Signals(E2E):
    SHARED_SERVER = "bare"

    def test_close_request_while_stopped_wins_over_the_tick(self):
        inst = self.install()
        inst.write("Vornhale.ini", settings(inst.recorder(), delay=2))
        run = self.start(self.x, inst)
        run.window()
        run.proc.send_signal(signal.SIGSTOP)
        run.stopped()
        run.proc.send_signal(signal.SIGTERM)
        # Woken only once the tick is due too: both wait at once.
        time.sleep(max(0, run.until_tick(2, margin=0.1) - time.monotonic()))
        run.proc.send_signal(signal.SIGCONT)
        self.assertEqual(run.wait(), 0)
        self.assertEqual(inst.received(), [])

    def test_signals_blocked_or_ignored_by_the_parent(self):
        def blocked():
            signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGHUP, signal.SIGINT})

        def ignored():
            for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
                signal.signal(sig, signal.SIG_IGN)

        cases = [
            # A parent's blocked mask does not stop a close request.
            ("SIGTERM blocked", blocked, signal.SIGTERM, False),
            ("SIGHUP blocked", blocked, signal.SIGHUP, False),
            # Ignored at start (nohup, a background job) stays ignored...
            ("SIGHUP ignored", ignored, signal.SIGHUP, True),
            ("SIGINT ignored", ignored, signal.SIGINT, True),
            # ...except SIGTERM, which is always a close request.
            ("SIGTERM ignored", ignored, signal.SIGTERM, False),
        ]
        for what, preexec, sig, launches in cases:
            with self.subTest(what):
                inst = self.install()
                inst.write("Vornhale.ini", settings(inst.recorder(), delay=2))
                run = self.start(self.x, inst, preexec_fn=preexec)
                run.window()
                run.proc.send_signal(sig)
                self.assertEqual(run.wait(), 0)
                self.assertEqual(len(inst.received()), 1 if launches else 0)

    def test_close_request_during_start_up(self):
        # A display that accepts but does not answer holds start-up for 10 s.
        display = self.silent_display()
        inst = self.install()
        inst.write("Vornhale.ini", settings(inst.recorder()))
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(sig.name):
                run = self.start(self.x, inst, env=dict(self.x.env, DISPLAY=display))
                self.connected(display)
                started = time.monotonic()
                run.proc.send_signal(sig)
                self.assertEqual(run.wait(), 0)
                self.assertLess(time.monotonic() - started, 2, "the close request waited for the display")
        self.assertEqual(inst.received(), [])


class Streams(E2E):
    SHARED_SERVER = "bare"

    def test_stderr_a_closed_pipe(self):
        inst = self.install(settings("/nonexistent"))
        r, w = os.pipe()
        os.close(r)  # nobody reads: writing the diagnostic raises SIGPIPE
        run = self.start(self.x, inst, stderr=w)
        os.close(w)
        run.dismiss_box()
        self.assertEqual(run.wait(), 1)

    @unittest.skipIf(SANITIZED, "the sanitizers' own checks need descriptors of their own")
    def test_no_descriptor_to_spare_for_the_settings(self):
        inst = self.install()
        target = inst.recorder()
        inst.recorder("DelayEXE.bat")
        inst.write("Vornhale.ini", settings(target))

        def few_files():
            # 0-2 and the X connection: opening the settings finds no slot.
            resource.setrlimit(resource.RLIMIT_NOFILE, (4, 4))

        run = self.start(self.x, inst, preexec_fn=few_files)
        run.dismiss_box()
        self.assertEqual(run.wait(), 1)
        self.assertIn("Cannot read the settings file", run.stderr)
        self.assertEqual(inst.received(), [], "a settings file that could not be read gave the defaults")


class ProgramPath(E2E):
    SHARED_SERVER = "bare"

    def trap(self, inst):
        """Settings and a default target in the starting directory: they must
        never be taken."""
        here = os.path.join(inst.root, "start")
        os.makedirs(here, exist_ok=True)
        with open(os.path.join(here, "Vornhale.ini"), "w") as f:
            f.write(settings(os.path.join(here, "trap.sh")))
        for name in ("trap.sh", "DelayEXE.bat"):
            shutil.copy(inst.recorder("tmp.sh"), os.path.join(here, name))
        os.unlink(os.path.join(inst.dir, "tmp.sh"))
        return here

    @unittest.skipIf(SANITIZED, "the sanitizers' runtime reads its options and stops threads through /proc")
    def test_without_proc_the_settings_beside_the_program_count(self):
        no_proc = self.without_proc()
        inst = self.install()
        inst.write("Vornhale.ini", settings(inst.recorder()))
        here = self.trap(inst)
        for how, exe in (("absolute", inst.exe), ("relative", os.path.relpath(inst.exe, here))):
            with self.subTest(how):
                run = self.start(self.x, inst, cwd=here, command=no_proc + [exe])
                self.assertEqual(run.wait(), 0, run.stderr)
                got = inst.wait_received()
                self.assertEqual(len(got), 1)
                inst.clear_received()
        self.assertFalse(os.path.exists(os.path.join(here, "received")), "took the starting directory's settings")

    def test_program_that_cannot_find_itself_launches_nothing(self):
        # Deeper than the kernel reports a path: /proc cannot say where we
        # are, nor can a name that long be opened.
        inst = self.install()
        target = inst.recorder()
        fd = os.open(inst.dir, os.O_RDONLY)
        for _ in range(18):
            os.mkdir("d" * 250, dir_fd=fd)
            fd, old = os.open("d" * 250, os.O_RDONLY, dir_fd=fd), fd
            os.close(old)
        def read(path):
            with open(path, "rb") as f:
                return f.read()

        for name, data, mode in (("vornhale", read(inst.exe), 0o755),
                                 ("Vornhale.ini", settings(target).encode(), 0o644),
                                 ("DelayEXE.bat", read(target), 0o755)):
            f = os.open(name, os.O_WRONLY | os.O_CREAT, mode, dir_fd=fd)
            os.write(f, data)
            os.close(f)
        os.close(fd)
        def walk_down():  # one step at a time: the whole path is too long for chdir
            for _ in range(18):
                os.chdir("d" * 250)

        run = self.start(self.x, inst, cwd=inst.dir, command=["./vornhale"], preexec_fn=walk_down)
        run.dismiss_box()
        self.assertEqual(run.wait(), 1)
        self.assertRegex(run.stderr, "Cannot find this program's own file|Cannot read the settings file")
        self.assertEqual(inst.received(), [])


class Display(E2E):
    def test_display_lost_while_the_error_box_is_up(self):
        inst = self.install(settings("/nonexistent"))
        with XServer(wm=False) as x:
            run = self.start(x, inst)
            run.error_box()
            x.kill_server()
            # The launch did fail: losing the display does not hide that.
            self.assertEqual(run.wait(), 1)

    def stall_before_the_tick(self, delay, close_too):
        """One run whose server stops just before the tick; False when the
        machine was too slow for the stop to come before it."""
        with XServer(wm=False) as x:
            inst = self.install()
            inst.write("Vornhale.ini", settings(inst.recorder(), delay=delay))
            run = self.start(x, inst)
            run.window()
            # Just before the tick, the window long painted.
            aim = run.before_tick(delay) - 0.4
            if time.monotonic() > aim:
                return False
            time.sleep(aim - time.monotonic())
            x.server.send_signal(signal.SIGSTOP)
            try:
                wait_stopped(x.server.pid)
                if time.monotonic() >= run.before_tick(delay):
                    return False
                self.assertEqual(len(inst.wait_received()), 1, "no launch while the server stalled")
                if close_too:
                    run.proc.send_signal(signal.SIGTERM)
                started = time.monotonic()
                self.assertEqual(run.wait(10), 0)
                self.assertLess(time.monotonic() - started, 4, "the end waited on the server")
            finally:
                x.server.send_signal(signal.SIGCONT)
        return True

    def test_server_that_stalls_around_the_launch(self):
        for close_too in (False, True):
            with self.subTest(close_too=close_too):
                # Longer delays leave a slow start-up more room.
                if not any(self.stall_before_the_tick(delay, close_too) for delay in (2, 3, 5)):
                    self.fail("the server never stopped before the tick: start-up too slow here")


@unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than any limit here")
class Memory(E2E):
    SHARED_SERVER = "bare"

    def test_too_little_memory_anywhere_in_the_run(self):
        inst = self.install()
        inst.write("Vornhale.ini", settings(inst.recorder()))
        outcomes = {}
        for kib in range(11000, 20001, 500):
            def limit(kib=kib):
                resource.setrlimit(resource.RLIMIT_AS, (kib * 1024, kib * 1024))
            run = self.start(self.x, inst, preexec_fn=limit)
            # A box (the launch failed) is dismissed as a user would.
            end = time.monotonic() + 15
            while run.proc.poll() is None and time.monotonic() < end:
                boxes = run.error_boxes()
                if boxes:
                    self.x.run("xdotool", "key", "--window", str(boxes[0]), "Escape")
                time.sleep(0.1)
            code = run.wait(5)
            launched = len(inst.received())
            inst.clear_received()
            outcomes[kib] = (code, launched)
            with self.subTest(kib=kib):
                if code == 127:  # the loader could not map a library: before any of our code
                    self.assertIn("error while loading shared libraries", run.stderr)
                    continue
                # Never death by a signal, never a hang; a launch exactly when it succeeded.
                self.assertIn(code, (0, 1), run.stderr)
                self.assertEqual(launched, 1 if code == 0 else 0, run.stderr)
        self.assertIn((0, 1), outcomes.values(), "no limit here lets the program run at all")


if __name__ == "__main__":
    unittest.main()
