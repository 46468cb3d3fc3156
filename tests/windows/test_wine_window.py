"""The Windows build's own window under wine on Xvfb, looked at from
outside as another Windows program (and a user) would: a maximised start,
the form's window text, a restore that does not come from the taskbar, and a
settings file that is there but locked, and the label readable against the
picture whatever caption text colour the user's scheme has."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from wine_base import HELPERS, STARTER, WINE, WineTest, wine_path  # (puts tests/e2e on the path)
from harness import Image, close_to, wait_for  # noqa: E402
from test_look import contrast, label_contrast  # noqa: E402

PROBE = os.path.join(HELPERS, "probe.exe")
PICTURE = os.path.join(os.path.dirname(__file__), "..", "..", "res", "UMain.jpg")


def text_of(path):
    with open(path) as f:
        return f.read().strip()


class WineWindowTest(WineTest):
    """Starting the program and asking helpers about it."""

    def start(self, *args, stderr=subprocess.DEVNULL, **popen):
        # Wine's own processes may hold on to pipes: output goes to files.
        popen.setdefault("stdout", subprocess.DEVNULL)
        p = subprocess.Popen([WINE, *args], env=self.env, stderr=stderr, **popen)
        self.addCleanup(self.reap, p)
        return p

    def reap(self, p):
        if p.poll() is None:
            p.kill()
            p.wait(30)
        for f in (p.stdin, p.stdout, p.stderr):
            if f:
                f.close()

    def tool(self, *args):
        """A helper's answer (its output), or None when it failed."""
        # Into a file: a wine service the helper starts may keep a pipe open.
        with tempfile.TemporaryFile("w+") as out:
            code = subprocess.run([WINE, *args], env=self.env, stdout=out, stderr=subprocess.DEVNULL,
                                  timeout=60).returncode
            out.seek(0)
            return out.read().replace("\r", "").strip() if code == 0 else None

    def close(self, p):
        self.assertIsNotNone(self.tool(STARTER, "close", "TApplication"), "no application window to close")
        self.assertEqual(p.wait(30), 0)

    def label_box(self):
        """The form's client area, and the box on the screen from just before
        the label (which starts at 140, 192 and sizes itself to its text) to
        the window's edges."""
        client = wait_for(lambda: self.tool(PROBE, "client", "TForm1"), 60, "no form window")
        w, h, left, top = (int(v) for v in re.match(r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", client).groups())
        return (w, h), (left + 136, top + 188, w - 136, h - 188)


class WineWindow(WineWindowTest):
    # A window manager: without one, wine leaves a maximised window's X
    # window at its old size.
    WM = True

    def test_maximised_start_fills_the_screen_with_the_picture_on_the_button_face(self):
        d = self.folder("[Timer]\nDelay=0\n")
        p = self.start(STARTER, "3", wine_path(os.path.join(d, "Vornhale.exe")))
        client = wait_for(lambda: (self.tool(PROBE, "client", "TForm1") or "").endswith("maximised")
                          and self.tool(PROBE, "client", "TForm1"), 60, "the form was not maximised")
        w, h, left, top = (int(v) for v in re.match(r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", client).groups())
        self.assertGreater(w, 263, client)
        self.assertGreater(h, 226, client)
        face = self.tool(PROBE, "btnface", "-")
        face = tuple(int(face[i:i + 2], 16) for i in (1, 3, 5))
        shot = os.path.join(d, "shot.png")
        # Outside the picture: the button face, right of it, below it, and in
        # the far corner; nothing black.
        outside = [(left + 263 + 20, top + 100), (left + 100, top + 226 + 20), (left + w - 5, top + h - 5),
                   (left + w // 2, top + h // 2)]

        def seen():
            return [Image(shot).at(x, y) for x, y in outside]
        try:
            wait_for(lambda: self.x.screenshot(shot) and seen() == [face] * len(outside), 60,
                     "the client area outside the picture is not the button face")
        except AssertionError:
            raise AssertionError("seen %s at %s, wanted %s" % (seen(), outside, face)) from None
        # The picture follows the client area: its last column and rows, cut
        # off in the 262 x 223 window, are seen now.
        screen, picture = Image(shot), Image(PICTURE)
        for x, y in [(262, 100), (100, 223), (100, 225), (262, 225), (10, 10)]:
            with self.subTest(picture_pixel=(x, y)):
                want = picture.at(x, y)
                got = screen.at(left + x, top + y)
                self.assertTrue(close_to(got, want, 8), "at %d,%d: %s, the picture has %s" % (x, y, got, want))
        self.close(p)
        self.assertIsNone(self.received(d))

    def test_label_readable_on_the_picture_at_96_dpi(self):
        d = self.folder("[Timer]\nDelay=0\n")
        p = self.start(os.path.join(d, "Vornhale.exe"))
        size, box = self.label_box()
        self.assertEqual(size, (262, 223), "not at 96 dpi")
        shot = os.path.join(d, "label.png")

        def drawn():
            self.x.screenshot(shot)
            return label_contrast(shot, box)[1] > 100
        wait_for(drawn, 60, "no text in the label's box")
        if os.environ.get("VORNHALE_KEEP_SHOTS"):
            shutil.copy(shot, os.environ["VORNHALE_KEEP_SHOTS"])
        ratio, _, background = label_contrast(shot, box)
        self.assertGreaterEqual(ratio, 4.5, "label contrast %.2f:1 on %s" % (ratio, background))
        self.close(p)

    def test_waiting_label_and_name_say_what_is_waited_for(self):
        # Windows has no session bus: the wait goes on to the ceiling.
        d = self.folder("[Timer]\nDelay=1\nWaitFor=bus:org.freedesktop.secrets\nMaxDelay=120\n")
        p = self.start(os.path.join(d, "Vornhale.exe"))
        (w, h), _ = self.label_box()
        client = self.tool(PROBE, "client", "TForm1")
        left, top = (int(v) for v in re.match(r"\d+x\d+\+(-?\d+)\+(-?\d+)", client).groups())
        wait_for(lambda: self.tool(PROBE, "text", "TApplication") ==
                 "DelayEXE.bat - waiting for bus:org.freedesktop.secrets - Vornhale", 60,
                 "the application's name does not say what it waits for")
        # The whole strip under the picture's text, the window's margins aside.
        box = (left + w // 16, top + 176, w - 2 * (w // 16), h - 178)
        shot = os.path.join(d, "waiting.png")

        def drawn():
            self.x.screenshot(shot)
            return label_contrast(shot, box)[1] > 300
        wait_for(drawn, 60, "no longer text in the label's strip")
        if os.environ.get("VORNHALE_KEEP_SHOTS"):
            shutil.copy(shot, os.environ["VORNHALE_KEEP_SHOTS"])
        ratio, _, background = label_contrast(shot, box)
        self.assertGreaterEqual(ratio, 4.5, "label contrast %.2f:1 on %s" % (ratio, background))
        self.close(p)
        self.assertIsNone(self.received(d))

    def test_form_window_text_is_its_caption(self):
        d = self.folder("[Timer]\nDelay=0\n")
        p = self.start(os.path.join(d, "Vornhale.exe"))
        wait_for(lambda: self.tool(PROBE, "text", "TForm1") is not None, 60, "no form window")
        self.assertEqual(self.tool(PROBE, "text", "TForm1"), "Zorbu/Merovac")
        self.assertEqual(self.tool(PROBE, "titled", "Zorbu/Merovac"), "TForm1")
        # The application's window keeps the title the taskbar shows.
        self.assertEqual(self.tool(PROBE, "text", "TApplication"), "Vornhale")
        self.close(p)

    def test_minimised_start_restored_by_another_programs_show_window(self):
        delay = 1
        d = self.folder("[Timer]\nDelay=%d\n" % delay)
        p = self.start(STARTER, "7", wine_path(os.path.join(d, "Vornhale.exe")))
        wait_for(lambda: (self.tool(PROBE, "client", "TApplication") or "").endswith("minimised"), 60,
                 "the application is not minimised")
        # Nothing runs while it stays minimised, for well past the delay.
        time.sleep(delay + 2)
        self.assertIsNone(self.received(d), "launched while minimised")
        self.assertIsNone(p.poll())
        self.assertIsNotNone(self.tool(STARTER, "show", "TApplication"))
        self.assertEqual(p.wait(60), 0, "the restore armed no timer")
        wait_for(lambda: self.received(d) is not None, 20, "nothing launched after the restore")

    def test_locked_settings_file_is_reported_and_nothing_is_launched(self):
        d = self.folder("[Timer]\nDelay=0\n")
        ini = os.path.join(d, "Vornhale.ini")
        locked = os.path.join(d, "locked")
        with open(locked, "w") as out:
            lock = self.start(PROBE, "lock", wine_path(ini), stdin=subprocess.PIPE, stdout=out)
        wait_for(lambda: text_of(locked) == "locked", 60, "the settings file was not locked")
        with open(os.path.join(d, "stderr"), "w+") as err:
            p = self.start(os.path.join(d, "Vornhale.exe"), stderr=err)
            # The error box, captioned with the title; closing it ends the run.
            wait_for(lambda: self.tool(PROBE, "text", "#32770") == "Vornhale", 60, "no error box")
            self.assertIsNotNone(self.tool(STARTER, "close", "#32770"))
            self.assertEqual(p.wait(30), 1)
            err.seek(0)
            self.assertIn('vornhale: Cannot read the settings file "%s": ' % wine_path(ini), err.read())
        self.assertIsNone(self.received(d), "the defaults were used")
        lock.stdin.close()
        self.assertEqual(lock.wait(30), 0)


def glyphs_and_surround(shot, box, text):
    """In box (left, top, width, height) of a screenshot: how many pixels
    have the colour text, the most common colour of the pixels that touch
    them (what the text stands out from), and the box's own most common
    colour."""
    l, t, w, h = box
    img = Image(shot, (l, t, w, h))
    glyph = {(x, y) for y in range(h) for x in range(w) if close_to(img.at(x, y), text, 8)}
    ring = [img.at(x + dx, y + dy) for x, y in glyph for dx in (-1, 0, 1) for dy in (-1, 0, 1)
            if 0 <= x + dx < w and 0 <= y + dy < h and (x + dx, y + dy) not in glyph]
    everything = [img.at(x, y) for y in range(h) for x in range(w)]
    mode = lambda pixels: max(set(pixels), key=pixels.count) if pixels else None
    return len(glyph), mode(ring), mode(everything)


class CaptionColours(WineWindowTest):
    """The label takes the caption text colour of the user's scheme, whatever
    it is, and stays readable on the light picture."""

    OWN_PREFIX = True  # the scheme is changed: no other test may see it

    def test_label_readable_whatever_the_caption_text_colour(self):
        picture = (0xF0, 0xF0, 0xF0)  # the picture's surface behind the label
        for rgb in ((255, 255, 255), (0, 0, 0), (128, 128, 128)):
            with self.subTest(caption_text=rgb):
                self.assertIsNotNone(self.tool("reg", "add", "HKCU\\Control Panel\\Colors", "/v", "TitleText",
                                               "/t", "REG_SZ", "/d", " ".join(map(str, rgb)), "/f"))
                self.assertEqual(self.tool(PROBE, "captiontext", "-"), "#%02X%02X%02X" % rgb,
                                 "the scheme's colour was not taken")
                d = self.folder("[Timer]\nDelay=0\n")
                p = self.start(os.path.join(d, "Vornhale.exe"))
                _, box = self.label_box()
                shot = os.path.join(d, "caption%02x.png" % rgb[0])

                def painted():
                    glyphs, _, surface = glyphs_and_surround(self.x.screenshot(shot), box, rgb)
                    return glyphs > 100 and surface == picture
                try:
                    wait_for(painted, 60, "no text of the caption colour on the picture")
                finally:
                    if os.environ.get("VORNHALE_KEEP_SHOTS"):
                        shutil.copy(shot, os.environ["VORNHALE_KEEP_SHOTS"])
                _, around, _ = glyphs_and_surround(shot, box, rgb)
                ratio = contrast(rgb, around)
                self.assertGreaterEqual(ratio, 4.5, "text against its surround %s: %.2f:1" % (around, ratio))
                self.close(p)
                # Gone from the screen before the next colour is looked for.
                wait_for(lambda: glyphs_and_surround(self.x.screenshot(shot), box, rgb)[2] != picture, 30,
                         "the window stays on the screen")

    def test_waiting_label_readable_in_white(self):
        # The hardest scheme for a light picture: white caption text, drawn
        # over its dark outline, once the label says what it waits for.
        white = (255, 255, 255)
        self.assertIsNotNone(self.tool("reg", "add", "HKCU\\Control Panel\\Colors", "/v", "TitleText",
                                       "/t", "REG_SZ", "/d", "255 255 255", "/f"))
        d = self.folder("[Timer]\nDelay=1\nWaitFor=bus:org.freedesktop.secrets\nMaxDelay=120\n")
        p = self.start(os.path.join(d, "Vornhale.exe"))
        (w, h), (l, t, _, _) = self.label_box()
        box = (l - 136 + w // 16, t - 188 + 176, w - 2 * (w // 16), h - 178)
        shot = os.path.join(d, "waiting-white.png")
        wait_for(lambda: (self.tool(PROBE, "text", "TApplication") or "").startswith("DelayEXE.bat - waiting"), 60,
                 "the delay did not end")

        def painted():
            glyphs, _, _ = glyphs_and_surround(self.x.screenshot(shot), box, white)
            return glyphs > 300
        try:
            wait_for(painted, 60, "no longer white text in the label's strip")
        finally:
            if os.environ.get("VORNHALE_KEEP_SHOTS"):
                shutil.copy(shot, os.environ["VORNHALE_KEEP_SHOTS"])
        _, around, _ = glyphs_and_surround(shot, box, white)
        self.assertGreaterEqual(contrast(white, around), 4.5, "text against its surround %s" % (around,))
        self.close(p)


if __name__ == "__main__":
    unittest.main()
