"""Installation: the installed tree, its desktop files, and the .deb."""

import os
import pathlib
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

from harness import XServer, wait_for
from identity import read_identity

RES = os.path.join(os.path.dirname(__file__), "..", "..", "res")
XPM_ICON = os.path.join(RES, "MAINICON.xpm")
SVG_ICON = os.path.join(RES, "vornhale.svg")
BUILD = os.environ.get("VORNHALE_BUILD_DIR") or os.path.join(os.path.dirname(__file__), "..", "..", "build")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vornhale-pkg-")
        cls.ident, _, strings = read_identity()
        cls.comment_pt = dict(strings)["Comments"]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_installed_tree_and_its_desktop_files(self):
        prefix = os.path.join(self.tmp, "prefix")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True)
        app_id = self.ident["Id"]
        desktop = os.path.join(prefix, "share/applications", app_id + ".desktop")
        metainfo = os.path.join(prefix, "share/metainfo", app_id + ".metainfo.xml")
        for program in ("vornhale", "vornhale-setup"):
            self.assertTrue(os.access(os.path.join(prefix, "bin", program), os.X_OK), program)
        self.check_icons(os.path.join(prefix, "share/icons/hicolor"))

        v = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
        self.assertEqual((v.returncode, v.stdout.strip()), (0, ""), v.stdout + v.stderr)
        v = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True, text=True)
        self.assertEqual(v.returncode, 0, v.stdout + v.stderr)

        text = pathlib.Path(desktop).read_text()
        for line in ("Name=Vornhale", "Exec=vornhale", "Icon=vornhale", "Comment=" + self.ident["Comment"],
                     "Comment[pt_PT]=" + self.comment_pt, "NoDisplay=true"):
            self.assertIn(line + "\n", text)
        xml = pathlib.Path(metainfo).read_text()
        for part in ("<id>%s</id>" % app_id, "<name>Vornhale</name>", "<summary>%s</summary>" % self.ident["Summary"],
                     "<p>%s</p>" % self.ident["Comment"], '<component type="generic">',
                     '<icon type="stock">vornhale</icon>', "<developer_name>%s</developer_name>" % self.ident["Developer"],
                     '<release version="1.0.0.0"'):
            self.assertIn(part, xml)

    def check_icons(self, hicolor):
        """The 32 pixel clock is the 16-colour XPM; the larger ones and the
        scalable one are drawn from the vector icon at their own size, not
        enlargements of it, and show the same clock."""
        def rgba(source, *args):
            return subprocess.run(["convert", source, *args, "-depth", "8", "rgba:-"], capture_output=True,
                                  check=True).stdout

        small = os.path.join(hicolor, "32x32/apps/vornhale.png")
        self.assertEqual(png_size(small), (32, 32))
        self.assertEqual(rgba(small), rgba(XPM_ICON))
        scalable = os.path.join(hicolor, "scalable/apps/vornhale.svg")
        self.assertEqual(pathlib.Path(scalable).read_bytes(), pathlib.Path(SVG_ICON).read_bytes())
        for size in (64, 128, 256):
            with self.subTest(size=size):
                icon = os.path.join(hicolor, "%dx%d/apps/vornhale.png" % (size, size))
                self.assertEqual(png_size(icon), (size, size))
                drawn = os.path.join(self.tmp, "drawn-%d.png" % size)
                subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size), "--output", drawn,
                                scalable], check=True)
                self.assertEqual(rgba(icon), rgba(drawn), "%d is not the vector icon drawn at its size" % size)
                self.assertNotEqual(rgba(icon, "-sample", "32x32"), rgba(small), "%d is the 32x32 enlarged" % size)
                # Still the same clock: reduced to 32 pixels it is close to the small one.
                a, b = rgba(icon, "-resize", "32x32"), rgba(small)
                rms = (sum((p - q) ** 2 for p, q in zip(a, b)) / len(a)) ** 0.5 / 255
                self.assertLess(rms, 0.16, "%d does not look like the 32x32 clock" % size)

    def test_deb_has_the_files_and_the_right_dependencies(self):
        out = os.path.join(self.tmp, "deb")
        subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out],
                       check=True, capture_output=True)
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        self.assertEqual(len(debs), 1)
        deb = os.path.join(out, debs[0])
        info = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Version", "Depends"], capture_output=True,
                              text=True, check=True).stdout
        self.assertIn("Package: vornhale", info)
        self.assertIn("Version: 1.0.0.0", info)
        for dep in ("libx11-6", "libxft2", "libjpeg62-turbo", "xdg-utils", "libglib2.0-0", "fonts-dejavu-core"):
            self.assertIn(dep, info)
        files = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
        for f in ("./usr/bin/vornhale", "./usr/bin/vornhale-setup",
                  "./usr/share/applications/com.merovac.vornhale.desktop",
                  "./usr/share/icons/hicolor/32x32/apps/vornhale.png",
                  "./usr/share/icons/hicolor/256x256/apps/vornhale.png",
                  "./usr/share/icons/hicolor/scalable/apps/vornhale.svg",
                  "./usr/share/metainfo/com.merovac.vornhale.metainfo.xml"):
            self.assertIn(f, files)

        if os.geteuid() != 0 or shutil.which("vornhale"):
            self.skipTest("installing the .deb needs root and no vornhale already installed")
        subprocess.run(["dpkg", "-i", deb], check=True, capture_output=True)
        self.addCleanup(subprocess.run, ["dpkg", "-r", "vornhale"], capture_output=True)
        self.assertEqual(shutil.which("vornhale"), "/usr/bin/vornhale")
        with XServer() as x:
            p = subprocess.Popen(["vornhale"], env=x.env, cwd=self.tmp, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
            try:
                wid = wait_for(lambda: [w for w in x.windows_of(p.pid) if x.geometry(w)[4]], 10,
                               "the installed program showed no window")[0]
                self.assertIn('"Vornhale"', x.xprop("-id", str(wid), "WM_NAME"))
                x.send_close(wid)
                self.assertEqual(p.wait(10), 0)
            finally:
                if p.poll() is None:
                    p.kill()
                p.communicate()


if __name__ == "__main__":
    unittest.main()
