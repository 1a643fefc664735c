#!/usr/bin/env python3
"""The Debian package as a user gets it: its control fields and files,
lintian's verdict, the desktop entry and the AppStream metainfo as their
validators see them, and the program unpacked from it (dpkg-deb -x), which
starts on a virtual display and shows the opening notice. The notice is read
by the end-to-end test's GTK probe; the program is ended while the notice is
up, before it would fetch its listing page from the forum's server.
"""
import argparse
import configparser
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', 'support'))
from dist_package import package_or_skip, run_tests  # noqa: E402
from listing_fixture import GTK_MESSAGE_OTHER  # noqa: E402
from loopback_desktop import Probe, start_display, stop_display, wait_for  # noqa: E402

APP_ID = 'io.github.quennick.Quennick'
ICON_SIZES = (16, 32, 48, 128)

args = None


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, timeout=240)


def png_size(path):
    """(width, height) from a PNG file's header."""
    with open(path, 'rb') as f:
        head = f.read(24)
    assert head[:8] == b'\x89PNG\r\n\x1a\n' and head[12:16] == b'IHDR', path
    return struct.unpack('>II', head[16:24])


class DebPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix='qn-deb-')
        cls.tree = os.path.join(cls.root, 'tree')
        subprocess.run(['dpkg-deb', '-x', args.deb, cls.tree], check=True)
        print('%s: %d bytes' % (os.path.basename(args.deb), os.path.getsize(args.deb)))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def field(self, name):
        return run('dpkg-deb', '-f', args.deb, name).stdout.strip()

    def test_control_fields(self):
        self.assertEqual(self.field('Package'), 'quennick')
        self.assertEqual(self.field('Version'), args.version)
        self.assertEqual(self.field('Section'), 'net')
        self.assertRegex(self.field('Maintainer'), r'^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$')
        summary, _, long_text = self.field('Description').partition('\n')
        self.assertTrue(summary and long_text.strip(), 'summary and long description')
        # dpkg-shlibdeps found the libraries the program links.
        depends = [d.split()[0] for d in self.field('Depends').split(', ')]
        for library in ('libc6', 'libgtk-3-0', 'libglib2.0-0', 'libcurl4', 'libpcre2-16-0'):
            self.assertIn(library, depends)
        # The program's texts are all Chinese: a font that has their
        # characters comes with it even when recommended packages do not.
        alternatives = [{name.split()[0] for name in group.split(' | ')}
                        for group in self.field('Depends').split(', ')]
        self.assertIn({'fonts-wqy-microhei', 'fonts-noto-cjk'}, alternatives)
        self.assertNotIn('fonts-', self.field('Recommends'))
        self.assertEqual(self.field('Recommends'), 'xdg-utils')

    def test_files_and_modes(self):
        listing = run('dpkg-deb', '-c', args.deb).stdout.splitlines()
        files = {}
        for line in listing:
            mode, owner, *_, path = line.split()
            self.assertEqual(owner, 'root/root', line)
            if mode.startswith('-'):
                files[path.removeprefix('.')] = mode
        icons = {'/usr/share/icons/hicolor/%dx%d/apps/%s.png' % (s, s, APP_ID): '-rw-r--r--'
                 for s in ICON_SIZES}
        self.assertEqual(files, {
            '/usr/bin/quennick': '-rwxr-xr-x',
            '/usr/share/applications/%s.desktop' % APP_ID: '-rw-r--r--',
            '/usr/share/metainfo/%s.metainfo.xml' % APP_ID: '-rw-r--r--',
            '/usr/share/man/man1/quennick.1.gz': '-rw-r--r--',
            '/usr/share/doc/quennick/copyright': '-rw-r--r--',
            '/usr/share/doc/quennick/changelog.gz': '-rw-r--r--',
            **icons})

    def test_lintian_finds_no_error(self):
        result = run('lintian', '--fail-on', 'error', '--display-info', args.deb)
        print('lintian:\n' + (result.stdout.strip() or '(nothing to report)'))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_desktop_entry_and_metainfo_pass_their_validators(self):
        desktop = os.path.join(self.tree, 'usr/share/applications/%s.desktop' % APP_ID)
        result = run('desktop-file-validate', desktop)
        # Hints are advice; errors and warnings are not.
        complaints = [line for line in result.stdout.splitlines() if 'hint:' not in line]
        self.assertEqual((result.returncode, complaints), (0, []), result.stdout)
        # The installed tree as a whole: the metainfo, and the desktop entry
        # and icon it refers to.
        result = run('appstreamcli', 'validate-tree', '--no-net', self.tree)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_desktop_entry_starts_the_packaged_program_with_its_icon(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(self.tree, 'usr/share/applications/%s.desktop' % APP_ID),
                   encoding='utf-8')
        section = entry['Desktop Entry']
        self.assertEqual(section['Exec'], 'quennick')  # no arguments, no field codes
        self.assertTrue(os.access(os.path.join(self.tree, 'usr/bin/quennick'), os.X_OK))
        for size in ICON_SIZES:
            icon = os.path.join(self.tree, 'usr/share/icons/hicolor/%dx%d/apps/%s.png'
                                % (size, size, section['Icon']))
            self.assertEqual(png_size(icon), (size, size), icon)

    def test_program_starts_to_the_opening_notice(self):
        home = os.path.join(self.root, 'home')
        os.makedirs(home)
        probe = Probe(os.path.join(self.root, 'probe.txt'))
        xvfb, display = start_display()
        program = None
        try:
            env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'HOME': home,
                   'XDG_CONFIG_HOME': os.path.join(home, '.config'),
                   'XDG_CACHE_HOME': os.path.join(home, '.cache'),
                   'DISPLAY': display, 'GTK_MODULES': os.path.abspath(args.probe),
                   'QN_E2E_PROBE_OUT': probe.path, 'NO_AT_BRIDGE': '1', 'GDK_BACKEND': 'x11',
                   'LANG': 'C.UTF-8'}
            log = os.path.join(self.root, 'program.log')
            with open(log, 'w') as out:
                program = subprocess.Popen([os.path.join(self.tree, 'usr/bin/quennick')],
                                           env=env, cwd=home, stdout=out, stderr=subprocess.STDOUT,
                                           start_new_session=True)
            dialogs = wait_for('the opening notice',
                               lambda: probe.records('dialog') or program.poll() is not None,
                               timeout=60)
            if program.poll() is not None:
                with open(log) as out:
                    self.fail('the program ended with %s: %s' % (program.returncode, out.read()))
            self.assertEqual(dialogs, [['dialog', 'Quennick', '右键打开网址',
                                        str(GTK_MESSAGE_OTHER)]])
            self.assertEqual(probe.records('window'), [], 'the main window showed first')
        finally:
            if program is not None:
                if program.poll() is None:
                    os.killpg(program.pid, signal.SIGKILL)
                program.wait()
            stop_display(xvfb)


def main():
    global args
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--deb', required=True, help='the package, or a glob matching one')
    parser.add_argument('--version', required=True)
    parser.add_argument('--probe', required=True, help="the GTK probe module")
    args = parser.parse_args()
    args.deb = package_or_skip(args.deb)
    return run_tests()


if __name__ == '__main__':
    sys.exit(main())
