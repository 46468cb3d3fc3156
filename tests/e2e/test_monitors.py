"""A desktop of several monitors: the splash and the error box stand
wholly on one monitor, centred on it, never across the seam between two."""

import unittest

from harness import E2E, XServer, settings, wait_for

HEAD_W, HEAD_H = 1280, 1024


class Monitors(E2E):
    def splash(self, x):
        inst = self.install("[Timer]\nDelay=30\n")
        run = self.start(x, inst)
        wid = run.window()
        left, top, w, h, _ = x.geometry(wid)
        x.send_close(wid)
        self.assertEqual(run.wait(), 0)
        return left, top, w, h

    def error_box(self, x):
        run = self.start(x, self.install(settings("/nonexistent/target", delay=1)))
        wid = run.error_box()
        wait_for(lambda: x.geometry(wid)[4], 10, "the box is not shown")
        left, top, w, h, _ = x.geometry(wid)
        run.dismiss_box()
        self.assertEqual(run.wait(), 1)
        return left, top, w, h

    def assert_centred_on(self, geometry, head_left, what, slack=0):
        """Wholly on the head that starts at head_left, centred on it
        (a window manager may move a box by its frame: slack)."""
        left, top, w, h = geometry
        self.assertTrue(head_left <= left and left + w <= head_left + HEAD_W and 0 <= top and top + h <= HEAD_H,
                        f"{what} at {geometry} is not wholly on the head at x={head_left}")
        self.assertAlmostEqual(left, head_left + (HEAD_W - w) // 2, delta=slack, msg=f"{what} at {geometry}")
        self.assertAlmostEqual(top, (HEAD_H - h) // 2, delta=slack, msg=f"{what} at {geometry}")

    def test_two_xinerama_heads_the_one_holding_the_desktops_centre(self):
        # Xinerama alone says nothing of a primary head: the centre of the
        # 2560 wide desktop lies on the seam, and the first head holds it.
        with XServer(heads=[f"{HEAD_W}x{HEAD_H}"] * 2) as x:
            self.assert_centred_on(self.splash(x), 0, "the splash")
            self.assert_centred_on(self.error_box(x), 0, "the error box", slack=30)

    def test_randr_primary_monitor(self):
        with XServer(size=f"{2 * HEAD_W}x{HEAD_H}") as x:
            for name, at in (("left", 0), ("*right", HEAD_W)):  # "*": the primary one
                x.run("xrandr", "--setmonitor", name, f"{HEAD_W}/339x{HEAD_H}/271+{at}+0", "none", check=True)
            self.assertIn("*right", x.run("xrandr", "--listmonitors"))
            self.assert_centred_on(self.splash(x), HEAD_W, "the splash")
            self.assert_centred_on(self.error_box(x), HEAD_W, "the error box", slack=30)

    def test_one_monitor_keeps_the_whole_screen_rule(self):
        with XServer(size="1366x768") as x:
            left, top, w, h = self.splash(x)
            self.assertEqual((left, top), ((1366 - w) // 2, (768 - h) // 2))


if __name__ == "__main__":
    unittest.main()
