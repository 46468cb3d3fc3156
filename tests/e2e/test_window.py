"""The splash window as a user sees it: place, size, looks, and what the
window manager and taskbar are told."""

import os
import subprocess
import time
import unittest

from harness import E2E, Image, XServer, c_helper, close_to, settings, wait_for

PICTURE = os.path.join(os.path.dirname(__file__), "..", "..", "res", "UMain.jpg")
BTNFACE = (0xF0, 0xF0, 0xF0)


def pixels(path, points):
    """RGB of each (x, y) in an image."""
    img = Image(path)
    return [img.at(x, y) for x, y in points]


def count_dark(path, box):
    """How many pixels in box (left, top, width, height) are near black."""
    l, t, w, h = box
    out = subprocess.run(["convert", path, "-crop", f"{w}x{h}+{l}+{t}", "+repage", "-colorspace", "gray",
                          "-threshold", "15%", "-negate", "-format", "%[fx:mean*w*h]", "info:"],
                         capture_output=True, text=True, check=True).stdout
    return float(out)


# Points on the picture, in window coordinates: the logo's ring and dial,
# the title's text, the red rule, and the grey ground and corners. (Where
# the label stands the picture is the button face's grey, which the label's
# own background would be too: its transparency cannot be seen.)
SAMPLES = [(52, 18), (40, 40), (120, 38), (105, 104), (240, 20), (20, 200), (261, 222)]


def painted_screenshot(x, path, left, top):
    """A screenshot once the window's first paint has reached the screen:
    mapping and painting are separate steps."""
    wait_for(lambda: pixels(x.screenshot(path), [(left + 131, top + 30)])[0] != (0, 0, 0), 10,
             "the window was never painted")
    return path


class Window(E2E):
    def show(self, x, ini="[Timer]\nDelay=0\n"):
        inst = self.install(ini)
        run = self.start(x, inst)
        return inst, run, run.window()

    def test_centred_borderless_and_known_to_the_window_manager(self):
        with XServer() as x:
            inst, run, wid = self.show(x)
            self.assertEqual(x.geometry(wid)[:4], (509, 400, 262, 223))
            props = x.xprop("-id", str(wid))
            self.assertIn('WM_NAME(STRING) = "Vornhale"', props)
            self.assertIn('_NET_WM_NAME(UTF8_STRING) = "Vornhale"', props)
            self.assertIn('WM_CLASS(STRING) = "vornhale", "Vornhale"', props)
            self.assertIn("_NET_WM_PID(CARDINAL) = %d" % run.proc.pid, props)
            self.assertIn("WM_DELETE_WINDOW", props)
            self.assertRegex(props, r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0, 0x0, 0x0")
            # Managed, so listed for taskbars; not override-redirect.
            self.assertIn(hex(wid), x.xprop("-root", "_NET_CLIENT_LIST"))
            self.assertIn("Override Redirect State: no", x.run("xwininfo", "-id", str(wid)))
            self.assertIn("Frame extents: 0, 0, 0, 0", x.run("xwininfo", "-wm", "-id", str(wid)))
            # The wait cursor lives in an input-only child over the label.
            children = x.run("xwininfo", "-children", "-id", str(wid))
            self.assertRegex(children, r"\d+x\d+\+140\+192")
            x.send_close(wid)
            self.assertEqual(run.wait(), 0)

    def test_shows_the_picture_with_dark_text_where_the_label_is(self):
        with XServer() as x:
            inst, run, wid = self.show(x)
            left, top, w, h, _ = x.geometry(wid)
            shot = painted_screenshot(x, os.path.join(inst.root, "shot.png"), left, top)
            on_screen = pixels(shot, [(left + px, top + py) for px, py in SAMPLES])
            in_picture = pixels(PICTURE, SAMPLES)
            for point, got, want in zip(SAMPLES, on_screen, in_picture):
                self.assertTrue(close_to(got, want, 12), f"{point}: {got} vs {want}")
            label_box = (left + 140, top + 192, 110, 22)
            self.assertGreater(count_dark(shot, label_box), 150, "no dark text in the label's place")
            self.assertLess(count_dark(PICTURE, (140, 192, 110, 22)), 5)

    def test_wait_cursor_only_over_the_label(self):
        tool = c_helper("cursor_shape")
        with XServer() as x:
            inst, run, wid = self.show(x)
            left, top, _, _, _ = x.geometry(wid)

            def watch(shape):
                """The watch's hot spot is its middle, not a corner as an arrow's."""
                width, height, xhot, yhot = map(int, shape)
                return width // 4 < xhot < width * 3 // 4 and height // 4 < yhot < height * 3 // 4

            def shape_at(px, py, settled=lambda shape: True):
                """The shape under the pointer once settled(shape), or after
                5 s: the program makes the cursor when the pointer first
                enters the label (an empty one is seen meanwhile)."""
                x.run("xdotool", "mousemove", "--sync", str(px), str(py))
                end = time.monotonic() + 5
                shape = x.run(tool).split()
                while not settled(shape) and time.monotonic() < end:
                    time.sleep(0.05)
                    shape = x.run(tool).split()
                return shape

            outside = shape_at(left + 30, top + 30)  # over the picture
            over_label = shape_at(left + 160, top + 200, watch)
            again = shape_at(left + 30, top + 30, lambda s: s == outside)
            self.assertFalse(watch(outside), outside)
            self.assertTrue(watch(over_label), "no wait cursor over the label: %s" % over_label)
            self.assertEqual(again, outside, "the wait cursor outside the label")

    def test_smaller_screen_puts_the_window_at_the_origin(self):
        with XServer(size="200x150") as x:
            inst, run, wid = self.show(x)
            self.assertEqual(x.geometry(wid)[:4], (0, 0, 262, 223))

    def test_higher_density_scales_the_window_not_the_picture(self):
        with XServer(dpi=144) as x:
            inst, run, wid = self.show(x)
            left, top, w, h, _ = x.geometry(wid)
            self.assertAlmostEqual(w / 262, 1.5, delta=0.1)
            self.assertAlmostEqual(w / 262, h / 223, delta=0.02)
            self.assertEqual((left, top), ((1280 - w) // 2, (1024 - h) // 2))
            shot = painted_screenshot(x, os.path.join(inst.root, "shot144.png"), left, top)
            if os.environ.get("VORNHALE_KEEP_SHOTS"):
                subprocess.run(["cp", shot, os.environ["VORNHALE_KEEP_SHOTS"]])
            got = pixels(shot, [(left + 52, top + 18), (left + w - 5, top + 100), (left + 100, top + h - 5)])
            self.assertTrue(close_to(got[0], pixels(PICTURE, [(52, 18)])[0], 12), got)
            self.assertEqual(got[1], BTNFACE, "picture stretched to the right")
            self.assertEqual(got[2], BTNFACE, "picture stretched downwards")

    def test_eight_bit_display_shows_the_picture_and_launches(self):
        with XServer(size="1024x768", depth=8) as x:
            inst = self.install()
            target = inst.recorder()
            inst.write("Vornhale.ini", settings(target, delay=2))
            run = self.start(x, inst)
            wid = run.window()
            left, top, w, h, _ = x.geometry(wid)
            self.assertEqual((w, h), (262, 223))
            shot = painted_screenshot(x, os.path.join(inst.root, "shot8.png"), left, top)
            on_screen = pixels(shot, [(left + px, top + py) for px, py in SAMPLES])
            for point, got, want in zip(SAMPLES, on_screen, pixels(PICTURE, SAMPLES)):
                self.assertTrue(close_to(got, want, 40), f"{point}: {got} vs {want}")
            self.assertGreater(count_dark(shot, (left + 140, top + 192, 110, 22)), 50)
            self.assertEqual(run.wait(), 0)
            self.assertEqual(len(inst.wait_received()), 1)


if __name__ == "__main__":
    unittest.main()
