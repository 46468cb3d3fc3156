"""Installation: the installed tree, its desktop files, and the .deb."""

import gzip
import os
import pathlib
import re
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

    @classmethod
    def deb(cls):
        """The .deb of this build, made once."""
        if not hasattr(cls, "_deb"):
            out = os.path.join(cls.tmp, "deb")
            subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out],
                           check=True, capture_output=True)
            debs = [f for f in os.listdir(out) if f.endswith(".deb")]
            assert len(debs) == 1, debs
            cls._deb = os.path.join(out, debs[0])
        return cls._deb

    def test_deb_has_the_files_and_the_right_dependencies(self):
        deb = self.deb()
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
                  "./usr/share/metainfo/com.merovac.vornhale.metainfo.xml",
                  "./usr/share/man/man1/vornhale.1.gz", "./usr/share/man/man1/vornhale-setup.1.gz",
                  "./usr/share/doc/vornhale/copyright", "./usr/share/doc/vornhale/changelog.gz",
                  "./usr/share/bash-completion/completions/vornhale-setup"):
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

    def test_removal_names_each_users_set_ups_and_the_way_back_touching_no_home(self):
        control = os.path.join(self.tmp, "control")
        subprocess.run(["dpkg-deb", "-e", self.deb(), control], check=True)
        # The scripts the build made from their one source (which
        # test_removal_notes tries with hostile homes).
        for script in ("prerm", "postrm"):
            self.assertEqual(pathlib.Path(control, script).read_bytes(), pathlib.Path(BUILD, "deb", script).read_bytes())
        home = os.path.join(self.tmp, "home of ana")
        setups = os.path.join(home, ".local/share/vornhale")
        for name, files in (("org.example.Sync", ("Adopted.ini", "restore.sh")), ("backup", ()),
                            ("odd\x1b[2J", ()), ("org.example.Older", ("Adopted.ini",))):
            os.makedirs(os.path.join(setups, name))
            for f in files:
                pathlib.Path(setups, name, f).write_text("made by adopt\n")
        # The users, as getent lists them: one with set-ups, one without a home.
        fake = os.path.join(self.tmp, "fake-bin")
        os.makedirs(fake)
        pathlib.Path(fake, "getent").write_text("#!/bin/sh\necho 'ana:x:1000:1000::%s:/bin/sh'\n"
                                                "echo 'nobody:x:65534:65534::/nonexistent:/bin/false'\n" % home)
        os.chmod(os.path.join(fake, "getent"), 0o755)
        env = dict(os.environ, PATH=fake + ":" + os.environ["PATH"])
        before = sorted((d, sorted(ds), sorted(fs)) for d, ds, fs in os.walk(home))
        cases = [("prerm", "remove", True), ("postrm", "purge", True), ("prerm", "upgrade", False),
                 ("postrm", "upgrade", False), ("postrm", "remove", False), ("prerm", "deconfigure", False)]
        for script, action, tells in cases:
            with self.subTest(script=script, action=action):
                path = os.path.join(control, script)
                self.assertTrue(os.access(path, os.X_OK))
                r = subprocess.run([path, action, "2.0"], env=env, capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stderr)
                if not tells:
                    self.assertEqual(r.stdout + r.stderr, "")
                    continue
                self.assertIn("ana's application \"org.example.Sync\"", r.stderr)
                self.assertIn("sh '%s/org.example.Sync/restore.sh'" % setups, r.stderr)
                self.assertIn("ana's delayed start \"backup\"", r.stderr)
                # Adopted by an older version, without the script: the command is the way back.
                self.assertIn("then ana runs:\n    vornhale-setup remove 'org.example.Older'\n", r.stderr)
                self.assertIn("odd\\033[2J", r.stderr)
                self.assertNotIn("\x1b", r.stderr)
                self.assertEqual(sorted((d, sorted(ds), sorted(fs)) for d, ds, fs in os.walk(home)), before)

    def test_removal_notes_end_in_bounded_time_when_the_user_database_hangs(self):
        """The notes never hold the removal up: with a user database (or a
        home) that stops answering, the script ends at its bound, having
        said what it found and that it was cut short."""
        home = os.path.join(self.tmp, "home of eve")
        os.makedirs(os.path.join(home, ".local/share/vornhale/backup"))
        fake = os.path.join(self.tmp, "hanging-bin")
        os.makedirs(fake)
        pid_file = os.path.join(self.tmp, "getent.pid")
        pathlib.Path(fake, "getent").write_text("#!/bin/sh\necho 'eve:x:1000:1000::%s:/bin/sh'\necho $$ > '%s'\n"
                                                "exec sleep 600\n" % (home, pid_file))
        os.chmod(os.path.join(fake, "getent"), 0o755)
        started = time.monotonic()
        r = subprocess.run([os.path.join(BUILD, "deb", "prerm"), "remove"], capture_output=True, text=True,
                           env=dict(os.environ, PATH=fake + ":" + os.environ["PATH"]), timeout=120)
        took = time.monotonic() - started
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("eve's delayed start \"backup\"", r.stderr)
        self.assertIn("cut short after 30 s", r.stderr)
        self.assertGreaterEqual(took, 30)
        self.assertLess(took, 40)
        # Nothing of it is left running.
        hung = pathlib.Path("/proc", pathlib.Path(pid_file).read_text().strip(), "stat")

        def running():
            # A zombie has ended: in a container whose first process reaps
            # no orphans, it stays in /proc.
            try:
                return hung.read_text().rsplit(")", 1)[1].split()[0] != "Z"
            except (OSError, IndexError):
                return False
        wait_for(lambda: not running(), 5, "the hanging user database was left running")

    def test_lintian_finds_no_error_and_only_the_warnings_the_packaging_notes_justify(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed (scripts/setup.sh --tests installs it)")
        notes = pathlib.Path(__file__).resolve().parents[2].joinpath("doc/packaging.md").read_text()
        justified = set(re.findall(r"^\| `([a-z0-9-]+)` \|", notes.split("## What lintian says", 1)[1], re.M))
        r = subprocess.run(["lintian", "--pedantic", "--display-info", self.deb()], capture_output=True, text=True)
        tags = [line for line in r.stdout.splitlines() if re.match(r"[EWIPX]: ", line)]
        errors = [t for t in tags if t.startswith("E: ")]
        warnings = [t for t in tags if t.startswith("W: ") and t.split()[2] not in justified]
        self.assertEqual((errors, warnings), ([], []), r.stdout + r.stderr)
        # Every informational tag it gives is named in the notes too.
        for t in tags:
            self.assertIn(t.split()[2], justified, "doc/packaging.md does not name lintian's " + t)

    def test_documents_in_the_package(self):
        root = os.path.join(self.tmp, "root")
        subprocess.run(["dpkg-deb", "-x", self.deb(), root], check=True)
        doc = os.path.join(root, "usr/share/doc/vornhale")
        version = self.ident["Version"]

        # The changelog is the Debian one (the package is native) and names this version first.
        with gzip.open(os.path.join(doc, "changelog.gz"), "rt") as f:
            changelog = f.read()
        parsed = subprocess.run(["dpkg-parsechangelog", "-l-", "-S", "Version"], input=changelog,
                                capture_output=True, text=True, check=True).stdout.strip()
        self.assertEqual(parsed, version)
        self.assertFalse(os.path.exists(os.path.join(doc, "changelog.Debian.gz")))

        # Machine-readable copyright: a header paragraph, a Files paragraph, every licence spelt out.
        paragraphs = [p for p in pathlib.Path(doc, "copyright").read_text().split("\n\n") if p.strip()]
        self.assertTrue(paragraphs[0].startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                                                 "copyright-format/1.0/\n"), paragraphs[0])
        files = [p for p in paragraphs if p.startswith("Files: *\n")]
        self.assertEqual(len(files), 1)
        licence = re.search(r"^License: (\S+)$", files[0], re.M).group(1)
        self.assertTrue(any(p.startswith("License: %s\n " % licence) for p in paragraphs), "no text for " + licence)
        self.assertIn(dict(read_identity()[2])["LegalCopyright"], files[0])

        # The manual pages render without a complaint from man, carry the
        # version, and the setup page describes every command --help names.
        setup = os.path.join(BUILD, "vornhale-setup")
        help_text = subprocess.run([setup, "--help"], capture_output=True, text=True, check=True).stdout
        verbs = sorted(set(re.findall(r"^\s+vornhale-setup ([a-z]+)", help_text, re.M)))
        self.assertGreaterEqual(len(verbs), 5, help_text)
        for page in ("vornhale", "vornhale-setup"):
            path = os.path.join(root, "usr/share/man/man1", page + ".1.gz")
            env = {k: v for k, v in os.environ.items() if k != "MAN_KEEP_FORMATTING"}
            r = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", path], capture_output=True, text=True,
                               env=dict(env, MANWIDTH="80"))
            self.assertEqual((r.returncode, r.stderr), (0, ""), page)
            self.assertIn("%s %s" % (self.ident["Title"], version), r.stdout)
            if page == "vornhale-setup":
                commands = r.stdout.split("COMMANDS", 1)[1]
                for verb in verbs:
                    self.assertRegex(commands, r"\n {7}%s\b" % verb, "the manual page lacks " + verb)


if __name__ == "__main__":
    unittest.main()
