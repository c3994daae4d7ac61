"""Scenes saved through the panel open again from the command line; files given as
arguments join the scene; "Save image" writes the view without the panel."""

import json
import os
import shutil
import subprocess
import unittest

from harness import APP, ARTIFACTS, EditorTestCase, Screenshot, is_background
from test_gui import (PYRAMID_OBJ, SCENE_AREA, TALL_PANEL, add_primitive, changed_fraction, not_background,
                      red_png, type_into)


class SceneFilesTest(EditorTestCase):
    def test_a_scene_saved_through_the_dialog_opens_as_the_same_picture(self):
        session = self.start(config_files={"imgui.ini": TALL_PANEL})
        add_primitive(session, "torus")
        add_primitive(session, "cube")
        type_into(session, "object/0/Trans/x", "2")
        type_into(session, "object/0/Rot/x", "60")
        session.scroll(750, 600, 5)  # zoom in: the view is part of the scene
        session.middle_drag(750, 650, 800, 560)
        session.click_widget("Save scene")
        session.screenshot("scene-save-dialog")
        session.click_widget("dialog/Ok")  # the dialog offers "scene.json"
        session.move_to(750, 700)
        session.key("Escape")  # nothing outlined: the reopened scene has no selection
        built = session.screenshot("scene-built")
        self.finish(session)

        with open(os.path.join(session.cwd, "scene.json"), "rb") as f:
            saved = f.read()
        scene = json.loads(saved)
        self.assertEqual(["builtin:torus", "builtin:cube"], [o["mesh"] for o in scene["objects"]])
        self.assertEqual([2.0, 0.0, 0.0], scene["objects"][0]["translation"])
        self.assertEqual(40.0, scene["view"]["fov"])
        self.assertNotEqual(0.0, scene["view"]["orbit"]["yaw"])

        again = self.start(extra_files={"scene.json": saved}, config_files={"imgui.ini": TALL_PANEL},
                           args=["scene.json"])
        reopened = again.screenshot("scene-reopened")
        self.assertIsNotNone(built.bounding_box(not_background, SCENE_AREA))
        self.assertLess(changed_fraction(built, reopened, SCENE_AREA), 0.002, "the same picture")
        self.assertIn("Opened the scene scene.json: 2 objects", again.stderr())
        self.finish(again)

    def test_an_obj_argument_starts_with_the_object_and_the_png_after_it_textures_it(self):
        session = self.start(extra_files={"models/chair.obj": PYRAMID_OBJ, "models/tex.png": red_png()},
                             args=["models/chair.obj", "models/tex.png", "notes.txt", "--frobnicate"])
        shot = session.screenshot("scene-obj-argument")
        red, green, _ = shot.pixel(500, 420)
        self.assertGreater(red, green + 60, "the pyramid is drawn with the red texture")
        errors = session.stderr()
        self.assertIn("Skipped notes.txt", errors)
        self.assertIn("unknown option --frobnicate", errors)
        self.finish(session)

    def test_dropped_files_act_as_the_same_arguments(self):
        torus_scene = json.dumps({
            "format": "scene-editor-scene", "version": 1, "background": [0.0, 0.5, 0.5],
            "view": {"fov": 45.0, "orbit": {"yaw": 0.0, "pitch": 0.0},
                     "camera": {"target": [0.0, 0.0, 0.0], "distance": 10.0}},
            "objects": [{"name": "ring", "mesh": "builtin:torus", "texture": None, "color": [1.0, 1.0, 0.0],
                         "translation": [3.0, 0.0, 0.0], "rotation": [90.0, 0.0, 0.0],
                         "scale": [1.0, 1.0, 1.0]}]}).encode()
        session = self.start(extra_files={"my models/chair.obj": PYRAMID_OBJ, "my models/tex.png": red_png(),
                                          "ring scene.json": torus_scene})
        session.drop("my models/chair.obj", "my models/tex.png")
        dropped = session.screenshot("scene-dropped-obj")
        red, green, _ = dropped.pixel(500, 420)
        self.assertGreater(red, green + 60, "the dropped pyramid is drawn with the dropped texture")

        session.drop("ring scene.json")
        # The pyramid is an unsaved change: the dropped scene asks before replacing it.
        session.click_widget("question/Don't Save")
        replaced = session.screenshot("scene-dropped-scene")
        self.assertTrue(is_background(replaced.pixel(500, 420)), "the scene replaced the pyramid")
        # Three units right, facing the camera: a yellow ring around a hole.
        red, green, blue = replaced.pixel(772, 325)
        self.assertTrue(red > 150 and green > 150 and blue < 60, f"a yellow ring at x = 3: {(red, green, blue)}")
        self.assertTrue(is_background(replaced.pixel(772, 400)), "its hole")
        self.assertIn("ring scene.json: 1 object", session.stderr())
        self.finish(session)

    def test_a_refused_scene_argument_leaves_an_empty_editor_running(self):
        session = self.start(extra_files={"broken.json": b"{ oops"}, args=["broken.json"])
        shot = session.screenshot("scene-refused")
        self.assertIsNone(shot.bounding_box(not_background, SCENE_AREA))
        self.assertIn("Could not open the scene broken.json: not JSON", session.stderr())
        self.finish(session)

    def test_save_image_writes_the_view_without_the_panel(self):
        session = self.start(extra_files={"models/chair.obj": PYRAMID_OBJ}, args=["models/chair.obj"])
        session.click_widget("Save image")
        session.click_widget("dialog/Ok")  # the dialog offers "scene.png"
        on_screen = session.screenshot("scene-image-screen")
        self.finish(session)

        kept = os.path.join(ARTIFACTS, "scene-image-saved.png")
        shutil.copy(os.path.join(session.cwd, "scene.png"), kept)
        image = Screenshot(kept)
        self.assertEqual((1000, 800), (image.width, image.height))
        self.assertFalse(is_background(on_screen.pixel(100, 300)), "the panel is on the screen there")
        self.assertTrue(is_background(image.pixel(100, 300)), "but not in the image")
        self.assertTrue(not_background(image.pixel(500, 420)), "the object is")
        self.assertLess(changed_fraction(on_screen, image, SCENE_AREA), 0.002)


class CommandLineTest(EditorTestCase):
    def test_help_and_version_print_and_exit_without_a_window(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        helped = subprocess.run([APP, "--help"], capture_output=True, text=True, env=env, timeout=30)
        self.assertEqual(0, helped.returncode)
        self.assertIn("Usage:", helped.stdout)
        self.assertIn(".obj", helped.stdout)
        version = subprocess.run([APP, "--version"], capture_output=True, text=True, env=env, timeout=30)
        self.assertEqual(0, version.returncode)
        self.assertRegex(version.stdout, r"^scene editor \d+\.\d+\.\d+\n$")


if __name__ == "__main__":
    unittest.main()
