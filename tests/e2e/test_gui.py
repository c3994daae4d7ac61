"""A user builds a scene through the control panel, the mouse and the file dialog."""

import subprocess
import tempfile
import os
import unittest

from harness import EditorTestCase, is_background

# The panel's and the dialog's widgets are found by name in the editor's widget map (see
# harness.EditorSession.widget): "ADD", "object/0/Trans/x", "dialog/Ok" and so on.
# A panel tall enough to show two objects' blocks without scrolling its list, as a
# window layout (imgui.ini) for the editor's config folder. Adding a second object to the
# first-use panel scrolls the list, which moves the first block's rows.
TALL_PANEL = b"[Window][Debug##Default]\nPos=60,60\nSize=400,700\nCollapsed=0\n"
SCENE_AREA = (470, 0, 1000, 800)

PYRAMID_OBJ = b"""v -1 -1 1
v 1 -1 1
v 1 -1 -1
v -1 -1 -1
v 0 1 0
vn 0 -1 0
vn 0 0.447 0.894
vn 0.894 0.447 0
vn 0 0.447 -0.894
vn -0.894 0.447 0
f 1//1 4//1 3//1 2//1
f 1//2 2//2 5//2
f 2//3 3//3 5//3
f 3//4 4//4 5//4
f 4//5 1//5 5//5
"""


def solid_png(colour, side=16):
    """The bytes of a PNG of one colour, made by ImageMagick."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "solid.png")
        subprocess.run(["convert", "-size", f"{side}x{side}", "xc:" + colour, path], check=True)
        with open(path, "rb") as f:
            return f.read()


def red_png():
    return solid_png("#ff2020", 32)


def not_background(rgb):
    return not is_background(rgb)


def scene_box(shot):
    return shot.bounding_box(not_background, SCENE_AREA)


def changed_fraction(before, after, area):
    x0, y0, x1, y1 = area
    return before.changed_pixels(after, area) / ((x1 - x0) * (y1 - y0))


def add_primitive(session, name, times=1):
    """Picks the shape in the panel's combo and presses ADD `times` times."""
    session.click_widget("primitive")
    session.click_widget("primitive/" + name)
    for _ in range(times):
        session.click_widget("ADD")


DRAG_FIELDS = ("color", "Trans", "Rot", "Scale")


def select_object(session, index):
    """Chooses object index in the panel's list, which shows its fields below the list."""
    session.click_widget(f"object/{index}/name")
    session.widget(f"object/{index}/Trans")


def type_into(session, field, text, drag_field=False):
    """Replaces the text of an input field (a widget's name) and confirms it. An object's
    field shows once the object is selected, which this does first when it is not. The
    colour channels and the translation, rotation and scale are drag fields: a click with
    Control held turns one into a text input."""
    parts = field.split("/")
    if parts[0] == "object" and len(parts) > 2:
        if field not in session.widgets():
            select_object(session, int(parts[1]))
        drag_field = drag_field or parts[2] in DRAG_FIELDS
    if drag_field:
        session.ctrl_click(*session.widget_centre(field))
    else:
        session.click_widget(field)
    session.key("ctrl+a")
    session.type_text(text)
    session.key("Return")


def type_file_name(session, name, confirm=True):
    """Types name into the open file dialog's name field; with confirm, Enter there
    confirms it as Ok would."""
    session.click_widget("dialog/name")
    session.key("ctrl+a")
    session.type_text(name)
    if confirm:
        session.key("Return")


def object_list_area(session):
    """The object list's region of the panel, which the scene does not show through."""
    x0, y0, x1, y1 = session.widget("objects")
    return (x0 + 2, y0 + 2, x1 - 16, y1 - 2)  # clear of the border and a scroll bar


class GuiTest(EditorTestCase):
    def test_adding_shapes_and_moving_one(self):
        session = self.start()
        add_primitive(session, "torus", times=3)
        shot = session.screenshot("gui-three-tori")
        box = scene_box(shot)
        self.assertIsNotNone(box, "a torus is drawn")
        # The panel hides the torus's left half: judge the centre by its right half.
        self.assertTrue(not_background(shot.pixel(500, 400)))
        self.assertAlmostEqual(400, (box[1] + box[3]) / 2, delta=6)
        self.assertAlmostEqual(90, box[2] - 500, delta=10, msg="an outer radius of one unit")
        shades = {shot.pixel(x, 400) for x in range(box[0], box[2])}
        self.assertGreater(len(shades), 20, "the torus is lit, not one flat colour")

        # The list shows the newest object; the wheel over it brings the first back.
        session.scroll(*session.widget_centre("objects"), 10)
        type_into(session, "object/0/Trans/x", "3")
        moved = session.screenshot("gui-torus-moved")
        # Three units to the right, about 90 pixels each at the start's field of view.
        self.assertTrue(not_background(moved.pixel(772, 400)), moved.pixel(772, 400))
        self.assertTrue(not_background(moved.pixel(500, 400)), "the other two stay at the centre")
        self.finish(session)

    def test_widgets_found_by_name_add_and_delete_an_object(self):
        session = self.start()
        session.click_widget("primitive")
        session.click_widget("primitive/cube")
        session.click_widget("ADD")
        self.assertIsNotNone(scene_box(session.screenshot("gui-by-name-added")), "a cube is drawn")
        self.assertNotIn("object/0/Delete", session.widgets(), "its fields show once it is selected")
        select_object(session, 0)
        session.click_widget("object/0/Delete")
        self.assertIsNone(scene_box(session.screenshot("gui-by-name-deleted")), "the scene is empty again")
        self.assertNotIn("object/0/Delete", session.widgets())
        self.finish(session)

    def test_wheel_over_the_scene_zooms_and_middle_drag_orbits(self):
        session = self.start()
        add_primitive(session, "torus", times=3)
        before = session.screenshot("gui-before-zoom")
        box_before = scene_box(before)

        session.scroll(750, 600, 10)  # over the scene
        zoomed = session.screenshot("gui-zoomed")
        box_zoomed = scene_box(zoomed)
        width_before = box_before[2] - 500  # the right half: the panel hides the left
        width_zoomed = box_zoomed[2] - 500
        # From 45 to 35 degrees: tan(22.5) / tan(17.5) = 1.31.
        self.assertAlmostEqual(1.31, width_zoomed / width_before, delta=0.05)

        # The torus lies flat and is seen edge-on; turning the scene shows its ring.
        height_before = box_zoomed[3] - box_zoomed[1]
        session.middle_drag(750, 650, 750, 350)
        turned = session.screenshot("gui-orbited")
        box_turned = scene_box(turned)
        self.assertGreater(box_turned[3] - box_turned[1], height_before * 2)
        self.finish(session)

    def test_loading_user_files_through_the_dialog(self):
        session = self.start(extra_files={
            "models/chair.obj": PYRAMID_OBJ,
            "models/bad.obj": b"this is not a mesh\n",
            "models/tex.png": red_png(),
            "models/bad.png": b"\x89PNG\r\n\x1a\n but nothing after",
        })
        session.click_widget("Load obj")
        session.screenshot("gui-dialog-open")
        session.click_widget("dialog/row/models")
        session.click_widget("dialog/row/chair.obj")
        session.screenshot("gui-dialog-chair")
        session.click_widget("dialog/Ok")
        session.wait_loads()
        # The first model in an empty scene is framed; the start view has it at the centre.
        session.click_widget("Reset view")
        shot = session.screenshot("gui-chair-loaded")
        self.assertTrue(not_background(shot.pixel(500, 400)), "the loaded mesh is drawn at the centre")
        centre = shot.pixel(500, 420)
        self.assertLess(max(centre) - min(centre), 10, f"an untextured object is grey: {centre}")

        # A texture request starts on ".png": it lists tex.png and not chair.obj.
        select_object(session, 0)
        session.click_widget("object/0/Load Texture")
        session.screenshot("gui-texture-dialog")
        self.assertNotIn("dialog/row/chair.obj", session.widgets())
        session.click_widget("dialog/row/tex.png")
        session.click_widget("dialog/Ok")
        session.wait_loads()
        textured = session.screenshot("gui-textured")
        red, green, blue = textured.pixel(500, 420)
        self.assertGreater(red, green + 60, "the red texture shows")

        session.click_widget("object/0/Load Texture")
        session.click_widget("dialog/Cancel")
        kept = session.screenshot("gui-texture-kept")
        red, green, blue = kept.pixel(500, 420)
        self.assertGreater(red, green + 60, "Cancel keeps the texture")

        session.click_widget("object/0/Remove Texture")
        untextured = session.screenshot("gui-texture-removed")
        red, green, blue = untextured.pixel(500, 420)
        self.assertLess(abs(red - green), 10, "without its texture the object is grey again")

        # Broken files: a line on stderr each, and the scene stays as it was.
        before = session.screenshot("gui-before-broken")
        session.click_widget("Load obj")
        type_file_name(session, "bad.obj")
        session.wait_loads()
        session.click_widget("object/0/Load Texture")
        type_file_name(session, "bad.png")
        session.wait_loads()
        after = session.screenshot("gui-after-broken")
        self.assertLess(changed_fraction(before, after, SCENE_AREA), 0.001)
        errors = session.stderr()
        self.assertIn("Could not load the mesh", errors)
        self.assertIn("models/bad.obj", errors)
        self.assertIn("Could not load the texture", errors)
        self.assertIn("models/bad.png", errors)
        self.finish(session)


if __name__ == "__main__":
    unittest.main()
