"""The editor as cmake --install puts it into a prefix: every file where desktops look for
it and valid as its format asks, the scene files told from other JSON files by their
content, the manual page in step with --help, and the installed program started by its
desktop entry's command from an unrelated folder."""

import gzip
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from harness import EditorTestCase  # noqa: E402
from installed_files import (APPLICATION_ID, BUILD_DIR, CMAKE, DESKTOP_ENTRY, ICON_SIZES,  # noqa: E402
                             INSTALLED_FILES, MANUAL_PAGE, METAINFO, MIME_ENTRY, PROGRAM, PROGRAM_NAME,
                             SCENE_MIME_TYPE, desktop_entry_values, png_size)

PREFIX = None

# A scene as the editor saves it: a red cube at the origin, seen from the start view.
RED_CUBE_SCENE = b"""{
  "format": "scene-editor-scene",
  "version": 1,
  "background": [0.0, 0.5, 0.5],
  "view": {
    "fov": 45.0,
    "orbit": { "yaw": 30.0, "pitch": -20.0 },
    "camera": { "target": [0.0, 0.0, 0.0], "distance": 10.0 }
  },
  "objects": [
    {
      "name": "cube.obj",
      "mesh": "builtin:cube",
      "texture": null,
      "color": [1.0, 0.0, 0.0],
      "translation": [0.0, 0.0, 0.0],
      "rotation": [0.0, 0.0, 0.0],
      "scale": [1.5, 1.5, 1.5]
    }
  ]
}
"""


def setUpModule():
    global PREFIX
    PREFIX = tempfile.mkdtemp(prefix="editor-prefix-")
    subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", PREFIX], check=True, capture_output=True)


def tearDownModule():
    shutil.rmtree(PREFIX, ignore_errors=True)


def installed(relative):
    return os.path.join(PREFIX, relative)


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


class InstalledFilesTest(unittest.TestCase):
    def test_every_file_is_in_its_place(self):
        for relative in INSTALLED_FILES:
            self.assertTrue(os.path.isfile(installed(relative)), f"{relative} is not installed")
        self.assertTrue(os.access(installed(PROGRAM), os.X_OK), "the program is not executable")
        for size in ICON_SIZES:
            icon = installed(f"share/icons/hicolor/{size}x{size}/apps/{APPLICATION_ID}.png")
            self.assertEqual((size, size), png_size(icon), icon)

    def test_the_desktop_entry_metainfo_and_mime_entry_are_valid(self):
        checks = [
            ("desktop entry", ["desktop-file-validate", installed(DESKTOP_ENTRY)]),
            ("metainfo", ["appstreamcli", "validate", "--no-net", installed(METAINFO)]),
            ("MIME entry", ["update-mime-database", "-V", installed("share/mime")]),
        ]
        for name, command in checks:
            result = run(*command)
            self.assertEqual(0, result.returncode, f"{name}: {result.stdout}{result.stderr}")
            if name != "MIME entry":  # which tells what it does on standard error
                self.assertNotIn("error", (result.stdout + result.stderr).lower(), f"{name}: {result.stdout}")

        entry = desktop_entry_values(installed(DESKTOP_ENTRY))
        self.assertEqual(APPLICATION_ID, entry["Icon"])
        self.assertEqual(APPLICATION_ID, entry["StartupWMClass"])
        self.assertEqual(PROGRAM_NAME, shlex.split(entry["Exec"])[0], "the menu runs the installed program")
        self.assertIn("%F", shlex.split(entry["Exec"]), "several files open at once")
        # Every type the entry opens is known to the MIME database, the editor's own
        # scene files from its own entry.
        mime_folders = [installed("share/mime"), "/usr/share/mime"]
        for mime_type in filter(None, entry["MimeType"].split(";")):
            self.assertTrue(any(os.path.isfile(os.path.join(folder, mime_type + ".xml")) for folder in mime_folders),
                            f"the MIME type {mime_type} is unknown")
        self.assertIn(SCENE_MIME_TYPE, entry["MimeType"].split(";"))

    def test_scene_files_are_told_from_other_json_files_by_their_content(self):
        folder = tempfile.mkdtemp(prefix="editor-mime-")
        self.addCleanup(shutil.rmtree, folder, True)
        # Installed into a prefix of its own, the entry lies in a MIME folder searched before
        # the system's; installed by the package, it joins the system's own entries in one.
        run("update-mime-database", installed("share/mime"), check=True)
        merged = os.path.join(folder, "merged", "mime")
        os.makedirs(os.path.join(merged, "packages"))
        for package in (installed(MIME_ENTRY), "/usr/share/mime/packages/freedesktop.org.xml"):
            shutil.copy(package, os.path.join(merged, "packages"))
        run("update-mime-database", merged, check=True)
        layouts = {"in a folder of its own": installed("share") + ":/usr/share",
                   "in the system's folder": os.path.dirname(merged)}
        cases = [
            ("saved.json", RED_CUBE_SCENE, SCENE_MIME_TYPE),
            ("compact.json", b'{"format":"scene-editor-scene","version":1}', SCENE_MIME_TYPE),
            ("other.json", b'{\n  "format": "something-else",\n  "version": 1\n}\n', "application/json"),
            ("mentions.json", b'{"name": "scene-editor-scene", "format": "notes"}', "application/json"),
            ("model.obj", b"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "model/obj"),
            ("model.gltf", b'{"asset": {"version": "2.0"}}', "model/gltf+json"),
            ("model.glb", b"glTF\x02\x00\x00\x00\x0c\x00\x00\x00", "model/gltf-binary"),
        ]
        for name, data, _ in cases:
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)
        for layout, data_folders in layouts.items():
            env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "no-user-data"), XDG_DATA_DIRS=data_folders)
            for name, _, expected in cases:
                result = run("gio", "info", "--attributes=standard::content-type", os.path.join(folder, name),
                             env=env, check=True)
                self.assertIn(f"standard::content-type: {expected}\n", result.stdout, f"{name}, {layout}")


def help_options_and_files(help_text):
    """The options (-h, --help, ...) and the file endings the --help text lists."""
    options, endings = set(), set()
    for line in help_text.splitlines():
        listed = re.match(r"^\s+(\S.*?)\s{2,}\S", line)
        if not listed:
            continue
        names = listed.group(1)
        if names.startswith("-"):
            options.update(name.strip() for name in names.split(","))
        elif re.fullmatch(r"\w+\.\w+", names):
            endings.add(os.path.splitext(names)[1])
    return options, endings


def manual_options_and_files(roff):
    """The options in the manual page's OPTIONS section and the file endings listed in its
    DESCRIPTION, each the tag line of a .TP paragraph."""
    sections = {}
    current = None
    lines = roff.splitlines()
    for index, line in enumerate(lines):
        if line.startswith(".SH "):
            current = line[4:].strip().strip('"')
        elif line == ".TP" and current is not None and index + 1 < len(lines):
            sections.setdefault(current, []).append(lines[index + 1])

    def plain(tag):
        tag = re.sub(r"^\.\w+\s*", "", tag)
        return re.sub(r"\\f[BIRP]", "", tag).replace("\\-", "-").replace('"', "")

    options = set()
    for tag in sections.get("OPTIONS", []):
        options.update(word for word in re.split(r"[\s,]+", plain(tag)) if word.startswith("-"))
    endings = {os.path.splitext(plain(tag).strip())[1] for tag in sections.get("DESCRIPTION", [])}
    return options, endings


class ManualPageTest(unittest.TestCase):
    def test_help_and_the_manual_page_list_the_same_options_and_files(self):
        help_text = run(installed(PROGRAM), "--help", check=True).stdout
        with gzip.open(installed(MANUAL_PAGE), "rt", encoding="utf-8") as page:
            roff = page.read()
        help_options, help_endings = help_options_and_files(help_text)
        manual_options, manual_endings = manual_options_and_files(roff)
        self.assertIn("--help", help_options, help_text)
        self.assertEqual(help_options, manual_options, "the options of --help and of the manual page")
        self.assertIn(".json", help_endings, help_text)
        self.assertEqual(help_endings, manual_endings, "the files --help and the manual page say are opened")

        rendered = run("man", "--warnings", "-l", installed(MANUAL_PAGE), env=dict(os.environ, MANWIDTH="80"))
        self.assertEqual(0, rendered.returncode, rendered.stderr)
        self.assertEqual("", rendered.stderr, "the manual page renders without warnings")
        self.assertIn(PROGRAM_NAME, rendered.stdout)


class InstalledProgramTest(EditorTestCase):
    def test_the_menu_command_starts_the_installed_editor_on_a_scene_from_an_unrelated_folder(self):
        folder = tempfile.mkdtemp(prefix="editor-user-")
        self.addCleanup(shutil.rmtree, folder, True)
        working_directory = os.path.join(folder, "some folder", "deeper")
        os.makedirs(working_directory)
        scene = os.path.join(folder, "my scenes", "red cube.json")
        os.makedirs(os.path.dirname(scene))
        with open(scene, "wb") as out:
            out.write(RED_CUBE_SCENE)

        # The desktop entry's command as a launcher runs it: %F becomes the chosen files and
        # the program is found on the PATH.
        entry = desktop_entry_values(installed(DESKTOP_ENTRY))
        command = [scene if word == "%F" else word for word in shlex.split(entry["Exec"])]
        path = installed("bin") + os.pathsep + os.environ.get("PATH", "")
        program = shutil.which(command[0], path=path)
        self.assertEqual(os.path.realpath(installed(PROGRAM)), os.path.realpath(program))
        session = self.start(app=program, args=command[1:], cwd=working_directory, extra_env={"PATH": path})

        wm_class = run("xprop", "-id", session.window, "WM_CLASS", env=session.env, check=True).stdout
        self.assertIn(f'"{PROGRAM_NAME}", "{entry["StartupWMClass"]}"', wm_class, "the window matches its entry")
        shot = session.screenshot("installed-red-cube")
        red = shot.count(lambda rgb: rgb[0] > 120 and rgb[1] < 40 and rgb[2] < 40, (470, 200, 1000, 800))
        self.assertGreater(red, 20000, "the scene's red cube is drawn")
        self.assertIn("Opened the scene", session.stderr())
        self.assertNotIn("Could not", session.stderr())

        self.finish(session)
        self.assertEqual([], os.listdir(working_directory), "nothing is written into the working directory")
        # The layout, and the scene opened as the newest recent one.
        self.assertEqual(["imgui.ini", "recent-scenes.json"], sorted(os.listdir(session.user_config_dir)))


if __name__ == "__main__":
    unittest.main()
