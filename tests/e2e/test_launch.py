"""The timed launch, end to end: settings, delay, what the target receives,
and every way a run can end."""

import os
import signal
import time
import unittest

from harness import E2E, MARGIN, XServer, settings


class Launch(E2E):
    SHARED_SERVER = "wm"

    def test_defaults_open_delayexe_bat_after_four_seconds(self):
        inst = self.install()
        inst.recorder("DelayEXE.bat", executable=False)
        run = self.start(self.x, inst)
        run.window()
        self.assertEqual(run.wait(), 0)
        got = inst.wait_received()
        self.assertEqual(len(got), 1)
        waited = float(got[0][0].split("=")[1]) - run.started
        self.assertTrue(3.9 <= waited <= 7, waited)
        self.assertEqual([l for l in got[0] if l.startswith("arg=")], [])

    def test_one_second_delay_passes_params_in_our_directory(self):
        inst = self.install()
        target = inst.recorder()
        # Names in another case, blanks around them, CRLF line ends.
        inst.write("Vornhale.ini", '[timer]\r\n  delay = 1 \r\nApplicationEXE=%s\r\n'
                   'Params=one "two three" $HOME;id `id` >out *\r\n' % target)
        workdir = os.path.join(inst.root, "elsewhere")
        os.makedirs(workdir)
        # Arguments on our own command line change nothing.
        run = self.start(self.x, inst, args=["--delay", "9", "/bin/false"], cwd=workdir)
        self.assertEqual(run.wait(), 0)
        got = inst.wait_received()
        self.assertEqual(len(got), 1)
        waited = float(got[0][0].split("=")[1]) - run.started
        self.assertTrue(0.9 <= waited <= 4, waited)
        self.assertEqual(got[0][1:], ["cwd=" + workdir, "arg=[one]", "arg=[two three]",
                                      "arg=[$HOME;id]", "arg=[`id`]", "arg=[>out]", "arg=[*]"])
        self.assertEqual(os.listdir(workdir), [], "a shell interpreted the parameters")

    def test_metacharacters_in_the_target_name_are_not_interpreted(self):
        inst = self.install()
        target = inst.recorder("t;touch pwned $(id).sh")
        inst.write("Vornhale.ini", settings(target, params=""))
        run = self.start(self.x, inst, cwd=inst.dir)
        self.assertEqual(run.wait(), 0)
        self.assertEqual(len(inst.wait_received()), 1)
        self.assertFalse(os.path.exists(os.path.join(inst.dir, "pwned")))

    def test_zero_delay_stays_until_closed_and_launches_nothing(self):
        inst = self.install()
        target = inst.recorder()
        inst.write("Vornhale.ini", settings(target, delay=0))
        run = self.start(self.x, inst)
        wid = run.window()
        # Past the shortest delay a timer could have been armed with.
        self.assertTrue(run.runs_until(run.until_tick(1)), "ended without a close request")
        self.x.send_close(wid)
        self.assertEqual(run.wait(), 0)
        self.assertEqual(inst.received(), [])

    def test_termination_signals_end_the_wait_without_launching(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(sig=sig.name):
                inst = self.install()
                target = inst.recorder()
                inst.write("Vornhale.ini", settings(target, delay=2))
                run = self.start(self.x, inst)
                run.window()
                run.proc.send_signal(sig)
                # Ended, and so has anything it started.
                self.assertEqual(run.wait(), 0)
                self.assertEqual(inst.received(), [])

    def test_missing_target_is_shown_and_the_run_fails(self):
        inst = self.install(settings("/nonexistent/thing"))
        run = self.start(self.x, inst)
        box = run.error_box()
        self.assertIn('"Vornhale"', self.x.xprop("-id", str(box), "WM_NAME"))
        # Another delay's worth: a timer still armed would have ticked again.
        self.assertTrue(run.runs_until(time.monotonic() + 1 + MARGIN), "ended while the error box was up")
        self.x.run("xdotool", "windowactivate", "--sync", str(box))
        self.x.run("xdotool", "key", "--window", str(box), "Return")
        self.assertEqual(run.wait(), 1)
        self.assertIn('Cannot open "/nonexistent/thing": No such file or directory.', run.stderr)

    def test_two_copies_each_launch_once(self):
        inst = self.install()
        target = inst.recorder()
        inst.write("Vornhale.ini", settings(target, params="x"))
        runs = [self.start(self.x, inst) for _ in range(2)]
        self.assertEqual([r.wait() for r in runs], [0, 0])
        self.assertEqual(len(inst.received()), 2)

    def test_settings_file_beside_a_long_path_with_blanks_and_8bit_names(self):
        # Longer than the 260 characters a Windows module path may have.
        inst = self.install(folder_name="/".join(["deep f\xe9lder"] * 30))
        target = inst.recorder()
        inst.write("Vornhale.ini", settings(target, params="ok"))
        run = self.start(self.x, inst, cwd="/")
        self.assertEqual(run.wait(), 0)
        got = inst.wait_received()
        self.assertEqual(len(got), 1)
        self.assertIn("arg=[ok]", got[0])


class WithoutServer(E2E):
    def test_server_lost_during_the_wait_ends_without_launching(self):
        inst = self.install()
        target = inst.recorder()
        inst.write("Vornhale.ini", settings(target, delay=3))
        with XServer(wm=False) as x:
            run = self.start(x, inst)
            run.window()
            x.kill_server()
            self.assertEqual(run.wait(), 0)
        self.assertEqual(inst.received(), [])


if __name__ == "__main__":
    unittest.main()
