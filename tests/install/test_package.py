"""The Debian package that cpack -G DEB builds: every installed file under /usr, owned by
root, the control fields Debian asks for with the dependencies dpkg-shlibdeps found, and
lintian reporting no error. (Installing it system-wide is left to a check by hand.)"""

import glob
import gzip
import io
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import time
import unittest

from installed_files import BUILD_DIR, CPACK, INSTALLED_FILES, PROGRAM, PROGRAM_NAME, VERSION

PACKAGE = None
WORK = None


def setUpModule():
    global PACKAGE, WORK
    WORK = tempfile.mkdtemp(prefix="editor-package-")
    started = time.monotonic()
    subprocess.run([CPACK, "-G", "DEB", "-B", WORK, "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake")],
                   check=True, capture_output=True)
    print(f"cpack took {time.monotonic() - started:.1f} s")
    found = glob.glob(os.path.join(WORK, f"{PROGRAM_NAME}_{VERSION}_*.deb"))
    if len(found) != 1:
        raise RuntimeError(f"cpack made {found} in {WORK}")
    PACKAGE = found[0]


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


def run(*command):
    return subprocess.run(command, capture_output=True, text=True)


class PackageTest(unittest.TestCase):
    def test_every_installed_file_is_in_the_package_under_usr_and_owned_by_root(self):
        listing = run("dpkg-deb", "--contents", PACKAGE).stdout.splitlines()
        entries = {}
        for line in listing:
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            entries[path.removeprefix("./")] = (mode, owner)
        for relative in INSTALLED_FILES:
            self.assertIn("usr/" + relative, entries, f"{relative} is not in the package")
            self.assertEqual("-rwxr-xr-x" if relative == PROGRAM else "-rw-r--r--", entries["usr/" + relative][0],
                             relative)
        for path, (mode, owner) in entries.items():
            self.assertTrue(path.startswith("usr/"), f"{path} lies outside /usr")
            self.assertEqual("root/root", owner, path)
            if mode.startswith("d"):
                self.assertEqual("drwxr-xr-x", mode, path)
        files = {path for path, (mode, _) in entries.items() if not mode.startswith("d")}
        self.assertEqual({"usr/" + relative for relative in INSTALLED_FILES}, files, "files nobody meant to ship")

    def test_the_control_fields(self):
        def field(name):
            return run("dpkg-deb", "--field", PACKAGE, name).stdout.strip()
        self.assertEqual(PROGRAM_NAME, field("Package"))
        self.assertEqual(VERSION, field("Version"))
        self.assertEqual("graphics", field("Section"))
        self.assertEqual("optional", field("Priority"))
        self.assertRegex(field("Maintainer"), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        # dpkg-shlibdeps found the packages of the libraries the program links.
        depends = {re.sub(r"\s*\(.*\)", "", name).strip() for name in field("Depends").split(",")}
        self.assertTrue({"libc6", "libglfw3", "libstdc++6", "libx11-6"} <= depends, depends)
        summary, *extended = field("Description").splitlines()
        self.assertLessEqual(len(summary), 80)
        self.assertGreater(len(extended), 2, "a description beyond its summary")

    def test_the_changelog_names_this_version(self):
        tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", PACKAGE], capture_output=True, check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(tar)) as files:
            changelog = gzip.decompress(files.extractfile(f"./usr/share/doc/{PROGRAM_NAME}/changelog.gz").read())
        first_line = changelog.decode("utf-8").splitlines()[0]
        self.assertTrue(first_line.startswith(f"{PROGRAM_NAME} ({VERSION}) "),
                        f"the changelog's newest entry is {first_line!r}, the package's version {VERSION}")

    def test_lintian_reports_no_errors(self):
        result = run("lintian", "--fail-on", "error", "--display-info", PACKAGE)
        report = [line for line in (result.stdout + result.stderr).splitlines()
                  if re.match(r"^[EWIP]: ", line)]
        print("lintian:", *report or ["nothing to report"], sep="\n  ")
        self.assertEqual([], [line for line in report if line.startswith("E: ")])
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
