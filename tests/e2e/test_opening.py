"""Targets as a Linux user names them: documents and URLs through the
desktop's opener (whose failures are shown), desktop entries, scripts
without "#!", names that look like options, and set-ups beside a link."""

import os
import unittest

from harness import E2E, settings, wait_for

# How long the program awaits the opener's verdict, from starting it.
VERDICT_BOUND = 5

# Records what it was asked to open, then ends with the status given.
OPENER = """#!/bin/sh
{ echo "opener=$1"; echo END; } >> "%s/received"
sleep %s
exit %d
"""


class Opening(E2E):
    SHARED_SERVER = "bare"

    def run_with(self, inst, ini, opener_status=0, opener_sleep=0, cwd=None):
        inst.write("Vornhale.ini", ini)
        env = inst.with_opener(self.x.env, OPENER % (inst.dir, opener_sleep, opener_status))
        return self.start(self.x, inst, env=env, cwd=cwd)

    def failed(self, run, reason_part):
        """The failure is shown in a box and on stderr, and the run fails."""
        run.dismiss_box()
        self.assertEqual(run.wait(), 1)
        self.assertRegex(run.stderr, r'Cannot open "[^"]*": [^\n]*%s[^\n]*\.\n' % reason_part)

    def test_what_the_desktops_opener_cannot_open_is_shown(self):
        inst = self.install()
        doc = inst.write("notes.txt", "no execute permission")
        for status, reason in ((2, "it was not found"), (3, "no application is set up to open it"),
                               (4, "the application that opens it failed")):
            with self.subTest(status=status):
                run = self.run_with(inst, settings(doc), opener_status=status)
                self.failed(run, reason)

    def test_a_url_nothing_handles_with_the_real_opener(self):
        inst = self.install(settings("vornhale-nohandler:thing"))
        run = self.start(self.x, inst, env=dict(self.x.env, HOME=inst.root, XDG_DATA_HOME=inst.root,
                                                XDG_CONFIG_HOME=inst.root, BROWSER=""))
        self.failed(run, "")
        self.assertIn('Cannot open "vornhale-nohandler:thing"', run.stderr)

    def test_an_opener_still_at_work_after_the_bound_has_started_it(self):
        inst = self.install()
        doc = inst.write("notes.txt", "text")
        run = self.run_with(inst, settings(doc, delay=1), opener_sleep=30, opener_status=4)
        wid = run.window()
        wait_for(inst.received, 10, "the opener was not started")
        # While it is awaited, to just before the bound can have run out, the
        # run goes on with its splash withdrawn: the launch is handed over.
        self.assertTrue(run.runs_until(run.before_tick(1) + VERDICT_BOUND - 0.5), "ended before the bound")
        self.assertFalse(self.x.geometry(wid)[4])
        # Then the run ends without the verdict. (The opener still holds our
        # output streams: wait for the process only.)
        self.assertEqual(run.proc.wait(15), 0)
        self.assertEqual(len(inst.received()), 1, "opened more than once")

    def test_desktop_entries(self):
        inst = self.install()
        target = inst.recorder()
        app = inst.write("app.desktop", "[Desktop Entry]\nType=Application\nName=App\nExec=%s --entry %%F\n" % target)
        link = inst.write("link.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=https://example.invalid/x\n")
        hidden = inst.write("hidden.desktop", "[Desktop Entry]\nType=Application\nName=H\nExec=%s\nHidden=true\n"
                            % target)
        # Params reach the application through its field codes, as files.
        run = self.run_with(inst, settings(app, params='one "two three"'))
        self.assertEqual(run.wait(), 0)
        got = inst.wait_received()
        self.assertEqual([l for l in got[0] if l.startswith("arg=")],
                         ["arg=[--entry]", "arg=[%s/one]" % inst.root, "arg=[%s/two three]" % inst.root])
        inst.clear_received()

        run = self.run_with(inst, settings(link))
        self.assertEqual(run.wait(), 0)
        self.assertEqual(inst.wait_received(), [["opener=https://example.invalid/x"]])
        inst.clear_received()

        run = self.run_with(inst, settings(hidden))
        self.failed(run, "hidden")
        self.assertEqual(inst.received(), [])

    def test_scripts_without_hash_bang_and_names_like_options(self):
        inst = self.install()
        body = 'printf "arg=[%s]\\n" "$@" > "$(dirname "$0")/../received.tmp"; echo END >> "$(dirname "$0")/../received.tmp"; mv "$(dirname "$0")/../received.tmp" "$(dirname "$0")/../received"\n'
        os.makedirs(os.path.join(inst.dir, "-x"))
        inst.write("-x/plain", body, 0o755)
        inst.write("-x/plain.bat", body, 0o644)
        for name in ("-x/plain", "-x/plain.bat"):
            with self.subTest(name):
                inst.clear_received()
                # Relative to the starting directory, the program's folder here.
                run = self.run_with(inst, settings(name, params='a "b c"'),
                                    cwd=inst.dir)
                self.assertEqual(run.wait(), 0, run.stderr)
                self.assertEqual(inst.wait_received(), [["arg=[a]", "arg=[b c]"]])

    def test_settings_and_default_target_beside_a_link(self):
        inst = self.install()
        target = inst.recorder()
        inst.write("Vornhale.ini", settings("/bin/false"))  # beside the real file
        setup = os.path.join(inst.root, "my set-up")
        os.makedirs(setup)
        os.symlink(inst.exe, os.path.join(setup, "vornhale"))
        with open(os.path.join(setup, "Vornhale.ini"), "w") as f:
            f.write(settings(target, params="from-the-link"))
        run = self.start(self.x, inst, command=[os.path.join(setup, "vornhale")], cwd="/")
        self.assertEqual(run.wait(), 0, run.stderr)
        self.assertIn("arg=[from-the-link]", inst.wait_received()[0])
        inst.clear_received()
        # Without settings there, the default target beside the link.
        os.unlink(os.path.join(setup, "Vornhale.ini"))
        with open(target) as src, open(os.path.join(setup, "DelayEXE.bat"), "w") as dst:
            dst.write(src.read().replace('"$(dirname "$0")/received"', '"%s/received"' % inst.dir))
        run = self.start(self.x, inst, command=["./vornhale"], cwd=setup)
        self.assertEqual(run.wait(), 0, run.stderr)
        self.assertEqual(len(inst.wait_received()), 1)


if __name__ == "__main__":
    unittest.main()
