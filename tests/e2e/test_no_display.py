"""A session with no display the program can use (a console log-in, a
Wayland compositor without Xwayland, a DISPLAY that names no server): the
real program still waits, opens its target, records why it showed no
splash and exits 0; a close signal still cancels; a target that cannot be
opened fails with exit 1. A set-up started by the real runners in such a
world opens its target."""

import json
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

from harness import E2E, MARGIN, private_world, recorded_settings as settings, wait_for
from runners import RUNNERS, start_at_login
from setup_home import SetupTest


def without_display(env, **more):
    """env with no display named, plus more."""
    out = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
    out.update(more)
    return out


def worlds(dead):
    """What each world names, and what the record says of it (dead: a
    DISPLAY no server serves)."""
    return [
        ("nothing named", {}, "no display (neither WAYLAND_DISPLAY nor DISPLAY is set)"),
        ("a DISPLAY with no server", {"DISPLAY": dead}, 'display "%s" cannot be opened' % dead),
        ("a WAYLAND_DISPLAY with no compositor", {"WAYLAND_DISPLAY": "wayland-vornhale-none"},
         'Wayland display "wayland-vornhale-none" cannot be opened'),
        ("neither can be used", {"WAYLAND_DISPLAY": "wayland-vornhale-none", "DISPLAY": dead},
         'Wayland display "wayland-vornhale-none", display "%s" cannot be opened' % dead),
    ]


def launch_lines(env, setup):
    path = os.path.join(env["XDG_STATE_HOME"], "vornhale", "starts.jsonl")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [j for j in map(json.loads, f) if j["setup"] == setup and j["kind"] == "launch"]


class NoDisplay(E2E):
    def world(self):
        root = tempfile.mkdtemp(prefix="vornhale-nodisplay-")
        self.addCleanup(subprocess.run, ["rm", "-rf", root])
        return private_world(without_display(os.environ), root)

    def run_program(self, inst, env, timeout=20):
        started = time.monotonic()
        p = subprocess.run([inst.exe], env=env, cwd=inst.root, capture_output=True, text=True, timeout=timeout)
        return p, time.monotonic() - started

    def test_opens_its_target_after_the_delay_and_says_why_no_splash(self):
        for what, named, reason in worlds(self.dead_display()):
            with self.subTest(what):
                env = dict(self.world(), **named)
                inst = self.install()
                inst.write("Vornhale.ini", settings(inst.recorder(), delay=2, params="a b"))
                p, took = self.run_program(inst, env)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertGreaterEqual(took, 2)
                self.assertLess(took, 2 + 2 * MARGIN)
                got = inst.wait_received()
                self.assertEqual(len(got), 1)
                self.assertIn("arg=[a]", got[0])
                # One line, for the session's log.
                self.assertRegex(p.stderr, r"\Avornhale: no splash: %s[^\n]*; the target opens after the wait all "
                                 r"the same\n\Z" % re.escape(reason))
                [line] = launch_lines(env, inst.dir)
                self.assertEqual((line["outcome"], line["shown"]), ("opened", None))
                self.assertTrue(line["no_splash"].startswith(reason), line["no_splash"])
                self.assertAlmostEqual(line["opened"] - line["started"], 2, delta=MARGIN)

    def test_a_close_signal_cancels_in_the_delay_and_in_the_wait(self):
        cases = [
            ("SIGTERM in the delay", signal.SIGTERM, "", 1),
            ("SIGHUP in the delay", signal.SIGHUP, "", 1),
            ("SIGINT in the delay", signal.SIGINT, "", 1),
            # After the first tick: the wait for a name nobody owns.
            ("SIGTERM in the wait", signal.SIGTERM, "WaitFor=bus:org.example.Never\nMaxDelay=30\n", 2.5),
        ]
        for what, sig, more, after in cases:
            with self.subTest(what):
                env = self.world()
                inst = self.install()
                inst.write("Vornhale.ini", settings(inst.recorder(), delay=2 if not more else 1) + more)
                p = subprocess.Popen([inst.exe], env=env, cwd=inst.root, stderr=subprocess.PIPE, text=True)
                self.addCleanup(p.kill)
                time.sleep(after)
                self.assertIsNone(p.poll(), p.stderr.read() if p.poll() is not None else "")
                p.send_signal(sig)
                self.assertEqual(p.wait(10), 0)
                p.stderr.close()
                time.sleep(0.3)
                self.assertEqual(inst.received(), [])
                [line] = launch_lines(env, inst.dir)
                self.assertEqual((line["outcome"], line["reason"]), ("cancelled", "ended by " + sig.name))
                self.assertIsNotNone(line["no_splash"])

    def test_a_target_that_cannot_be_opened_fails_on_stderr_and_in_the_record(self):
        env = self.world()
        inst = self.install(settings("/nonexistent/app", delay=1))
        p, _ = self.run_program(inst, env)
        self.assertEqual(p.returncode, 1)
        self.assertIn('vornhale: Cannot open "/nonexistent/app": No such file or directory.', p.stderr)
        [line] = launch_lines(env, inst.dir)
        self.assertEqual(line["outcome"], "failed")
        self.assertIn("No such file or directory", line["reason"])


class RunnersWithoutDisplay(SetupTest):
    def test_each_runner_starts_a_set_up_that_opens_its_target(self):
        env = without_display(self.env)
        self.add("nodisplay", "1", self.target, "x y")
        entry = self.entry("nodisplay")
        for count, runner in enumerate(RUNNERS, 1):
            with self.subTest(runner=runner):
                self.assertIsNone(start_at_login(runner, entry, env))
                got = self.wait_received(count)
                self.assertEqual(len(got), count)
                self.assertEqual(self.args_of(got[-1]), ["x y"])
        lines = wait_for(lambda: len(launch_lines(env, "nodisplay")) == len(RUNNERS) and launch_lines(env, "nodisplay"),
                         10, "a launch line is missing")
        self.assertEqual([(j["outcome"], j["no_splash"][:10]) for j in lines], [("opened", "no display")] * len(RUNNERS))


if __name__ == "__main__":
    unittest.main()
