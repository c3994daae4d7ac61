"""Models as their authors made them: an OBJ model's own materials colour and texture its
parts, the user's colour covers them until "Reset to model materials", JPEG images are
textures like PNG ones and lie the right way up, and an object below full opacity lets
what is behind it show through."""

import json
import subprocess
import tempfile
import os
import unittest

import test_gui as layout
from harness import EditorTestCase

# At the start's view one unit is about 90 pixels, the origin at (500, 400), y up, the
# panel over the scene's left half (see test_model_files).
UPPER = (581, 319)  # the middle of the square from (0.3, 0.3) to (1.5, 1.5)
LOWER = (581, 481)  # the middle of the square from (0.3, -1.5) to (1.5, -0.3)
# Inside the square from (0.3, -1.5) to (1.5, 1.5): near its top and its bottom.
TALL_TOP = (581, 290)
TALL_BOTTOM = (581, 510)


def square(y0, y1, z=0, first=1):
    """A square facing the viewer with texture coordinates from (0, 0) at its lower left
    to (1, 1) at its upper right, as OBJ files have them."""
    n = first
    return (f"v 0.3 {y0} {z}\nv 1.5 {y0} {z}\nv 1.5 {y1} {z}\nv 0.3 {y1} {z}\n"
            f"vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
            f"f {n}/{n} {n + 1}/{n + 1} {n + 2}/{n + 2} {n + 3}/{n + 3}\n")


def jpeg(*bands):
    """The bytes of a 16 x 32 JPEG image of one band of colour per argument, top to
    bottom, made by ImageMagick."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "image.jpg")
        height = 32 // len(bands)
        subprocess.run(["convert", *[f"xc:{colour}[16x{height}!]" for colour in bands], "-append",
                        "-quality", "95", path], check=True)
        with open(path, "rb") as f:
            return f.read()


# Two materials in a library beside the model, not in the working directory: a red
# colour, and a green JPEG texture under white.
TWO_MATERIALS_OBJ = ("mtllib two.mtl\nusemtl red\n" + square(0.3, 1.5) + "usemtl leaf\n" +
                     square(-1.5, -0.3, first=5)).encode()
TWO_MATERIALS_MTL = b"newmtl red\nKd 1 0 0\nnewmtl leaf\nKd 1 1 1\nmap_Kd -s 1 1 1 textures/leaf.jpg\n"


def reddish(rgb):
    red, green, blue = rgb
    return red > max(green, blue) + 80


def greenish(rgb):
    red, green, blue = rgb
    return green > max(red, blue) + 80


def bluish(rgb):
    red, green, blue = rgb
    return blue > max(red, green) + 80


class MaterialsTest(EditorTestCase):
    def load_model(self, session, name):
        """Loads the model and goes back to the start's view, which the points are of (the
        first model in an empty scene arrives framed beside the panel)."""
        session.click_widget("Load obj")
        layout.type_file_name(session, name)
        session.wait_loads()
        session.click_widget("Reset view")

    def unselect(self, session):
        """Drops the selection, whose outline and handle would lie over the points looked at."""
        session.key("Escape")
        self.assertNotIn("object/0/Trans", session.widgets(), "Escape clears the selection")

    def assert_colours(self, shot, expected):
        for point, (test, words) in expected.items():
            self.assertTrue(test(shot.pixel(*point)), f"{words} at {point}: {shot.pixel(*point)}")

    def test_a_model_shows_its_materials_until_coloured_and_again_after_reset(self):
        session = self.start(extra_files={"models/two.obj": TWO_MATERIALS_OBJ, "models/two.mtl": TWO_MATERIALS_MTL,
                                          "models/textures/leaf.jpg": jpeg("#10e010")})
        self.load_model(session, "models/two.obj")
        shot = session.screenshot("materials-two")
        self.assert_colours(shot, {UPPER: (reddish, "the red material"), LOWER: (greenish, "the green texture")})

        # Blue (red and green at 0) over the whole object: the materials give way.
        layout.type_into(session, "object/0/color/r", "0", drag_field=True)
        layout.type_into(session, "object/0/color/g", "0", drag_field=True)
        self.unselect(session)
        shot = session.screenshot("materials-coloured")
        self.assert_colours(shot, {UPPER: (bluish, "the user's colour"), LOWER: (bluish, "the user's colour")})

        layout.select_object(session, 0)
        session.click_widget("object/0/Reset to model materials")
        self.assertNotIn("object/0/Reset to model materials", session.widgets())
        self.unselect(session)
        shot = session.screenshot("materials-reset")
        self.assert_colours(shot, {UPPER: (reddish, "the red material again"),
                                   LOWER: (greenish, "the green texture again")})
        # The reset is one step: one undo gives the user's colour back.
        session.click_widget("Undo")
        shot = session.screenshot("materials-reset-undone")
        self.assert_colours(shot, {UPPER: (bluish, "the user's colour back"), LOWER: (bluish, "the user's colour back")})
        self.assertNotIn("Could not", session.stderr())
        self.finish(session)

    def test_a_jpeg_texture_shows_the_right_way_up(self):
        session = self.start(extra_files={"tall.obj": square(-1.5, 1.5).encode(),
                                          "red-over-blue.jpg": jpeg("#ff1010", "#1010ff")})
        self.load_model(session, "tall.obj")
        layout.select_object(session, 0)
        session.click_widget("object/0/Load Texture")
        layout.type_file_name(session, "red-over-blue.jpg")
        session.wait_loads()
        self.unselect(session)
        shot = session.screenshot("materials-jpeg-texture")
        # The image's top row is at the top of the square, where the OBJ's v is 1.
        self.assert_colours(shot, {TALL_TOP: (reddish, "the image's top band"),
                                   TALL_BOTTOM: (bluish, "the image's bottom band")})
        self.assertIn("Loaded red-over-blue.jpg: 16x32 pixels", session.stderr())
        self.finish(session)

    def test_an_object_below_full_opacity_shows_what_is_behind_it(self):
        # A red square in front of a larger blue one.
        def entry(name, colour):
            return {"name": name, "mesh": name, "texture": None, "color": colour, "translation": [0.0, 0.0, 0.0],
                    "rotation": [0.0, 0.0, 0.0], "scale": [1.0, 1.0, 1.0]}
        layers = json.dumps({
            "format": "scene-editor-scene", "version": 1, "background": [0.0, 0.5, 0.5],
            "view": {"fov": 45.0, "orbit": {"yaw": 0.0, "pitch": 0.0},
                     "camera": {"target": [0.0, 0.0, 0.0], "distance": 10.0}},
            "objects": [entry("back.obj", [0.0, 0.0, 1.0]), entry("front.obj", [1.0, 0.0, 0.0])]}).encode()
        session = self.start(extra_files={"front.obj": square(-0.9, 0.9).encode(),
                                          "back.obj": b"v 0 -1.5 -1\nv 2 -1.5 -1\nv 2 1.5 -1\nv 0 1.5 -1\nf 1 2 3 4\n",
                                          "layers.json": layers},
                             config_files={"imgui.ini": layout.TALL_PANEL}, args=["layers.json"])
        middle = (581, 400)
        opaque = session.screenshot("materials-opaque")
        self.assertTrue(reddish(opaque.pixel(*middle)), f"the front square hides the back one: {opaque.pixel(*middle)}")

        layout.type_into(session, "object/1/Opacity", "0.5", drag_field=True)
        session.key("Escape")
        blended = session.screenshot("materials-half-opaque")
        red, green, blue = blended.pixel(*middle)
        self.assertGreater(red, 70, f"the front square still shows: {(red, green, blue)}")
        self.assertGreater(blue, 70, f"the back square shows through: {(red, green, blue)}")
        # One step of the history: undone, the front square hides the back one again.
        session.click_widget("Undo")
        undone = session.screenshot("materials-opacity-undone")
        self.assertTrue(reddish(undone.pixel(*middle)), f"opaque again: {undone.pixel(*middle)}")
        self.finish(session)


if __name__ == "__main__":
    unittest.main()
