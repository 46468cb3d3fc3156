"""What people see, judged from screenshots: the label readable at every
density (WCAG contrast of its text against what is behind it), and the
picture and the grey beyond it reading as one surface."""

import os
import re
import subprocess
import time
import unittest

from harness import E2E, Image, XServer, settings, wait_for

BTNFACE = (0xF0, 0xF0, 0xF0)
DESIGN_W, DESIGN_H = 262, 223  # the window at 96 dpi
PICTURE_W, PICTURE_H = 262, 223  # the part of the picture the window shows


def luminance(rgb):
    """WCAG relative luminance of an 8-bit sRGB colour."""
    def lin(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def label_contrast(shot, box):
    """The text's contrast against the background around its glyphs, in the
    label's box (left, top, width, height) of a screenshot; also how many
    pixels differ from that background (the glyphs and their edges).

    The background is the most common colour of the box's own border, where
    no glyph reaches; the text colour is that of the glyph pixels farthest
    from it (a glyph's solid core, not its anti-aliased edge)."""
    l, t, w, h = box
    img = Image(shot, (l, t, w, h))
    border = [img.at(x, y) for x in range(w) for y in (0, h - 1)] + \
             [img.at(x, y) for y in range(h) for x in (0, w - 1)]
    background = max(set(border), key=border.count)
    inside = [img.at(x, y) for y in range(h) for x in range(w)]
    glyphs = [p for p in inside if contrast(p, background) > 1.1]
    if not glyphs:
        return 1.0, 0, background
    glyphs.sort(key=lambda p: contrast(p, background), reverse=True)
    core = glyphs[:max(1, len(glyphs) // 10)]
    text = tuple(sorted(c[i] for c in core)[len(core) // 2] for i in range(3))
    return contrast(text, background), len(glyphs), background


class Look(E2E):
    def label_box(self, x, wid):
        """The label's box on the screen: the input-only child that carries
        the wait cursor covers exactly the label's text."""
        left, top, _, _, _ = x.geometry(wid)
        child = wait_for(lambda: re.search(r"child(?:ren)?:\s+\S+ [^\n]*?(\d+)x(\d+)\+(\d+)\+(\d+)",
                                           x.run("xwininfo", "-children", "-id", str(wid))),
                         10, "no cursor area over the label")
        w, h, cx, cy = map(int, child.groups())
        return left + cx, top + cy, w, h

    def painted(self, x, path, box):
        """A screenshot once the label has been drawn: mapping and painting
        are separate steps."""
        end = time.monotonic() + 10
        while True:
            x.screenshot(path)
            ratio, glyph_pixels, _ = label_contrast(path, box)
            if glyph_pixels > 100 or time.monotonic() > end:
                return path
            time.sleep(0.1)

    def test_label_readable_at_every_density(self):
        # At 96 and 97 dpi the label stands on the picture; at 144 and 192
        # dpi the window grows and it stands on the grey field beyond it.
        # The window grows with the density, within what the steps of the
        # font's pixel sizes allow (tolerance: a share of the density's ratio).
        for dpi, tolerance in ((96, 0), (97, 0.03), (144, 0.1), (192, 0.1)):
            scale = dpi / 96
            with self.subTest(dpi=dpi), XServer(dpi=dpi) as x:
                inst = self.install("[Timer]\nDelay=0\n")
                run = self.start(x, inst)
                wid = run.window()
                left, top, w, h, _ = x.geometry(wid)
                for got, designed in ((w, DESIGN_W), (h, DESIGN_H)):
                    self.assertLessEqual(abs(got / designed / scale - 1), tolerance,
                                         f"{w}x{h} at {dpi} dpi")
                box = self.label_box(x, wid)
                # The label keeps its designed place, scaled with the window.
                self.assertAlmostEqual(box[0] - left, 140 * w / DESIGN_W, delta=2)
                self.assertAlmostEqual(box[1] - top, 192 * h / DESIGN_H, delta=2)
                shot = self.painted(x, os.path.join(inst.root, f"look{dpi}.png"), box)
                if os.environ.get("VORNHALE_KEEP_SHOTS"):
                    subprocess.run(["cp", shot, os.environ["VORNHALE_KEEP_SHOTS"]], check=True)
                ratio, glyph_pixels, background = label_contrast(shot, box)
                # Bold "Waiting...." at 16 px and more covers a few hundred pixels.
                self.assertGreater(glyph_pixels, 100 * scale * scale, "no text in the label's box")
                self.assertGreaterEqual(ratio, 4.5, f"label contrast {ratio:.2f}:1 on {background}")
                # Black text, as the system's caption-text colour is black.
                self.assertLess(luminance(background), 1.0)
                x.send_close(wid)
                self.assertEqual(run.wait(), 0)

    def test_picture_and_grey_field_read_as_one_surface(self):
        # The picture's visible right and bottom edges are the button face
        # colour, so is everything the window shows beyond them.
        with XServer(dpi=192) as x:
            inst = self.install("[Timer]\nDelay=0\n")
            run = self.start(x, inst)
            wid = run.window()
            left, top, w, h, _ = x.geometry(wid)
            self.assertGreater(w, PICTURE_W * 1.5)
            label = self.label_box(x, wid)
            shot = self.painted(x, os.path.join(inst.root, "surface.png"), label)
            img = Image(shot, (left, top, w, h))

            def beside_label(x_, y):
                # The label may stand across the picture's edge: only its
                # glyphs are drawn there, over the same grey.
                lx, ly, lw, lh = label[0] - left, label[1] - top, label[2], label[3]
                return not (lx <= x_ < lx + lw and ly <= y < ly + lh)

            right = {img.at(x_, y) for x_ in range(PICTURE_W - 1, PICTURE_W + 2) for y in range(0, h, 3)
                     if beside_label(x_, y)}
            bottom = {img.at(x_, y) for y in range(PICTURE_H - 1, PICTURE_H + 2) for x_ in range(0, w, 3)
                      if beside_label(x_, y)}
            self.assertEqual(right, {BTNFACE})
            self.assertEqual(bottom, {BTNFACE})
            # The logo is at the top left: the picture is not blank there.
            logo = {img.at(x_, y) for x_ in range(16, 88, 2) for y in range(16, 88, 2)}
            self.assertGreater(len(logo), 20)
            self.assertIn((0, 0, 0), {tuple(0 if c < 16 else c for c in p) for p in logo})
            x.send_close(wid)
            self.assertEqual(run.wait(), 0)


class WaitingLook(E2E):
    """Once the delay is over and the desktop is not ready, the label says
    what is waited for, readable and inside the window at every density;
    the window's name says which target waits on what; splashes waiting
    together are set apart so that each one's label shows."""

    WAIT_FOR = "tray,bus:org.freedesktop.secrets"
    label_box = Look.label_box
    painted = Look.painted

    def name(self, x, wid):
        return x.xprop("-id", str(wid), "_NET_WM_NAME").split("=", 1)[1].strip().strip('"')

    def test_label_and_name_say_what_is_waited_for(self):
        for dpi in (96, 144, 192):
            with self.subTest(dpi=dpi), XServer(dpi=dpi) as x:
                inst = self.install(settings("/usr/bin/true", 2) + "WaitFor=%s\nMaxDelay=60\n" % self.WAIT_FOR)
                run = self.start(x, inst)
                wid = run.window()
                self.assertEqual(self.name(x, wid), "Vornhale", "named otherwise during the delay")
                before = self.label_box(x, wid)
                self.assertTrue(run.runs_until(run.until_tick(2)))
                left, top, w, h, _ = x.geometry(wid)
                box = wait_for(lambda: self.label_box(x, wid) != before and self.label_box(x, wid), 10,
                               "the label did not change")
                self.assertEqual(self.name(x, wid), "true - waiting for tray, bus:org.freedesktop.secrets - Vornhale")
                # Inside the window, its right edge where "Waiting...." ended.
                self.assertGreaterEqual(box[0], left)
                self.assertLessEqual(box[0] + box[2], left + w)
                self.assertLessEqual(box[1] + box[3], top + h)
                self.assertAlmostEqual(box[0] + box[2], before[0] + before[2], delta=1)
                shot = self.painted(x, os.path.join(inst.root, f"waiting{dpi}.png"), box)
                if os.environ.get("VORNHALE_KEEP_SHOTS"):
                    subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{left}+{top}", "+repage",
                                    os.path.join(os.environ["VORNHALE_KEEP_SHOTS"], f"waiting{dpi}.png")], check=True)
                ratio, glyph_pixels, background = label_contrast(shot, box)
                scale = dpi / 96
                self.assertGreater(glyph_pixels, 300 * scale * scale, "no text in the label's box")
                self.assertGreaterEqual(ratio, 4.5, f"label contrast {ratio:.2f}:1 on {background}")
                # No smaller than the window's own text: 11 px at 96 dpi.
                self.assertGreaterEqual(box[3], 11 * scale)
                x.send_close(wid)
                self.assertEqual(run.wait(), 0)

    def test_splashes_waiting_together_each_show_their_label(self):
        # Their delays end in the order they started, or in another (the
        # first started waits longest): either way no label is covered.
        for delays in ((1, 1, 1), (3, 1, 2)):
            with self.subTest(delays=delays), XServer() as x:
                runs = []
                for delay in delays:
                    inst = self.install(settings("/usr/bin/true", delay) + "WaitFor=compositor\nMaxDelay=60\n")
                    runs.append(self.start(x, inst))
                wids = [r.window() for r in runs]
                for r, delay in zip(runs, delays):
                    self.assertTrue(r.runs_until(r.until_tick(delay)))
                boxes = [wait_for(lambda: (lambda b: b[2] > 0 and b)(self.label_box(x, w)), 10, "no label")
                         for w in wids]
                windows = [x.geometry(w)[:4] for w in wids]
                tops = sorted(g[1] for g in windows)
                self.assertEqual(len(set(tops)), 3, windows)
                # Apart by at least the strip that holds a label.
                strip = max(b[3] for b in boxes)
                self.assertTrue(all(b - a >= strip for a, b in zip(tops, tops[1:])), (tops, strip))
                for g in windows:
                    self.assertTrue(g[1] >= 0 and g[1] + g[3] <= 1024, windows)
                # No window stacked above a splash covers its label.
                stacking = [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", x.xprop("-root", "_NET_CLIENT_LIST_STACKING"))]
                for w, box in zip(wids, boxes):
                    for above in stacking[stacking.index(w) + 1:]:
                        left, top, width, height, _ = x.geometry(above)
                        covered = (box[0] < left + width and left < box[0] + box[2] and box[1] < top + height and
                                   top < box[1] + box[3])
                        self.assertFalse(covered, "the label of %#x is under %#x: %s" % (w, above, windows))
                for r, w in zip(runs, wids):
                    x.send_close(w)
                    self.assertEqual(r.wait(), 0)


class NamedSplashes(E2E):
    """Four set-ups waiting at once, under openbox and under xfwm4: each
    splash is named for its set-up from its first moment (the window list,
    wmctrl -l), its label says "Waiting...." during the delay and then what
    it waits for, in whole words inside the window."""

    SETUPS = (("pasystray", "tray,network"), ("keyring", "bus:org.freedesktop.secrets,tray"),
              ("copie ü 日本", "mount:/media/backup-of-the-photos"), ("galculator", "after:pasystray,settled"))

    def setup_run(self, x, name, wait_for_words):
        """A run as a set-up's: the program in its folder under the data home."""
        inst = self.install(settings("/usr/bin/true", 2) + "WaitFor=%s\nMaxDelay=120\n" % wait_for_words)
        folder = os.path.join(x.env["XDG_DATA_HOME"], "vornhale", name)
        os.makedirs(folder)
        os.symlink(inst.exe, os.path.join(folder, "vornhale"))
        with open(os.path.join(folder, "Vornhale.ini"), "w") as f:
            f.write(settings("/usr/bin/true", 2) + "WaitFor=%s\nMaxDelay=120\n" % wait_for_words)
        return self.start(x, inst, command=[os.path.join(folder, "vornhale")])

    def test_four_waiting_splashes_are_told_apart(self):
        for wm in (True, "xfwm4"):
            with self.subTest(wm=wm or "openbox"), XServer(wm=wm) as x:
                runs = [self.setup_run(x, name, words) for name, words in self.SETUPS]
                wids = [r.window() for r in runs]
                listed = x.run("wmctrl", "-l")
                for (name, _), wid in zip(self.SETUPS, wids):
                    self.assertEqual(self.name(x, wid), name + " - Vornhale")
                    self.assertIn(name + " - Vornhale", listed)
                    # WM_NAME too, in the encoding its type says (a taskbar that reads only it).
                    self.assertIn('"%s - Vornhale"' % name, subprocess.run(
                        ["xprop", "-id", str(wid), "WM_NAME"], env=dict(x.env, LC_ALL="C.UTF-8"),
                        capture_output=True, text=True).stdout)
                before = [self.label_box(x, w) for w in wids]
                for r in runs:
                    self.assertTrue(r.runs_until(r.until_tick(2)))
                boxes = [wait_for(lambda: self.label_box(x, w) != b and self.label_box(x, w), 10,
                                  "the label did not change") for w, b in zip(wids, before)]
                for (name, words), wid, box, b in zip(self.SETUPS, wids, boxes, before):
                    shown = self.name(x, wid)
                    self.assertTrue(shown.startswith(name + " - waiting for ") and shown.endswith(" - Vornhale"),
                                    shown)
                    left, top, w, h, _ = x.geometry(wid)
                    # Whole inside the window, ending where "Waiting...." ended.
                    self.assertGreaterEqual(box[0], left, (name, box, (left, w)))
                    self.assertLessEqual(box[0] + box[2], left + w)
                    self.assertAlmostEqual(box[0] + box[2], b[0] + b[2], delta=1)
                shot = os.path.join(self.install().root, "four.png")
                wait_for(lambda: all(label_contrast(x.screenshot(shot), b)[1] > 100 for b in boxes), 10,
                         "the labels were not drawn")
                if os.environ.get("VORNHALE_KEEP_SHOTS"):
                    subprocess.run(["cp", shot, os.path.join(os.environ["VORNHALE_KEEP_SHOTS"],
                                                             "four-%s.png" % (wm if wm != True else "openbox"))],
                                   check=True)
                for r, w in zip(runs, wids):
                    x.send_close(w)
                    self.assertEqual(r.wait(), 0)

    name = WaitingLook.name
    label_box = Look.label_box


class ErrorBoxLook(E2E):
    """The error box grows with the font resolution, wraps a long message,
    and stays on a small screen."""

    LONG = "/tmp/" + "/".join(["a-folder-with-a-rather-long-name-%d" % i for i in range(12)]) + "/missing-target.sh"

    def box(self, size="1280x1024", dpi=None, target="/nonexistent/target"):
        """Starts a run whose target is missing; the error box's geometry
        (and the X server, still up) once it is shown."""
        x = XServer(size=size, dpi=dpi).__enter__()
        self.addCleanup(x.__exit__, None, None, None)
        inst = self.install(settings(target, delay=1))
        run = self.start(x, inst)
        wid = run.error_box()
        wait_for(lambda: x.geometry(wid)[4], 10, "the box is not shown")
        left, top, w, h, _ = x.geometry(wid)
        return x, inst, run, wid, (left, top, w, h)

    def shot(self, x, inst, name, geometry):
        """A screenshot of the box, kept where VORNHALE_KEEP_SHOTS says."""
        left, top, w, h = geometry
        path = os.path.join(inst.root, name)
        time.sleep(0.3)  # mapped is not yet drawn; nothing to wait on from outside
        x.screenshot(path)
        if os.environ.get("VORNHALE_KEEP_SHOTS"):
            subprocess.run(["convert", path, "-crop", f"{w}x{h}+{left}+{top}", "+repage",
                            os.path.join(os.environ["VORNHALE_KEEP_SHOTS"], name)], check=True)
        return Image(path, geometry)

    def finish(self, run, x, wid):
        x.run("xdotool", "key", "--window", str(wid), "Escape")
        self.assertEqual(run.wait(), 1)

    def test_box_grows_with_the_font_resolution(self):
        sizes = {}
        for dpi in (96, 192):
            with self.subTest(dpi=dpi):
                x, inst, run, wid, (left, top, w, h) = self.box(dpi=dpi, target="/no/x")
                sizes[dpi] = (w, h)
                img = self.shot(x, inst, f"box{dpi}.png", (left, top, w, h))
                # Centred across; the window manager's title bar may push it down.
                self.assertAlmostEqual(left, (1280 - w) // 2, delta=2)
                self.assertTrue(0 <= top and top + h <= 1024)
                # The stop sign's red at its scaled place, the grey face around it.
                scale = dpi / 96
                self.assertEqual(img.at(int(20 * scale), int(32 * scale))[0] > 150, True)
                self.assertEqual(img.at(int(6 * scale), int(6 * scale)), BTNFACE)
                self.finish(run, x, wid)
        (w96, h96), (w192, h192) = sizes[96], sizes[192]
        self.assertAlmostEqual(w192 / w96, 2, delta=0.25)
        self.assertAlmostEqual(h192 / h96, 2, delta=0.25)

    def test_long_path_wraps_and_the_box_stays_on_a_small_screen(self):
        for dpi in (96, 192):
            with self.subTest(dpi=dpi):
                x, inst, run, wid, (left, top, w, h) = self.box(size="800x600", dpi=dpi, target=self.LONG)
                self.assertLessEqual(w, 800 * 2 // 3 + 1)
                self.shot(x, inst, f"box800-{dpi}.png", (left, top, w, h))
                self.assertTrue(left >= 0 and top >= 0 and left + w <= 800 and top + h <= 600, (left, top, w, h))
                # Wrapped: several lines of text above the button, not one cut off.
                line = 15 * dpi / 96
                self.assertGreater(h, 3 * 16 * dpi / 96 + 26 * dpi / 96 + 4 * line)
                self.finish(run, x, wid)


if __name__ == "__main__":
    unittest.main()
