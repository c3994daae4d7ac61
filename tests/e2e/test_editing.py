"""Editing in the view and the panel as a user does it: a click selects the object under
the pointer, the handle's arrows move it, Shift with the middle button pans, Fit view
frames beside the panel, a double click renames, and Ctrl+D copies."""

import json
import math
import os
import unittest

from harness import EditorTestCase
from test_gui import SCENE_AREA, not_background, scene_box
from test_unsaved_work import object_json, scene_json

# At the start view (distance 10, 45 degrees) one unit at the origin's depth spans this
# many pixels of the 800-pixel-high window.
PIXELS_PER_UNIT = 400 / (10 * math.tan(math.radians(22.5)))
OVER_THE_VIEW = (900, 700)  # empty space: keys there act on the view


def screen_x(units):
    return round(500 + units * PIXELS_PER_UNIT)


def bright(rgb):
    return min(rgb) > 150


class EditingTest(EditorTestCase):
    def start_with(self, objects):
        session = self.start(extra_files={"mine.json": scene_json(objects)}, args=["mine.json"])
        session.widget("object/0/name")
        return session

    def saved_objects(self, session):
        """Closes the editor, saving the scene into its own file, and reads that back."""
        session.request_close()
        self.assertEqual(0, session.click_widget_to_exit("question/Save"))
        with open(os.path.join(session.cwd, "mine.json"), encoding="utf-8") as f:
            return json.load(f)["objects"]

    def test_a_click_selects_the_object_under_the_pointer_and_delete_removes_that_one(self):
        session = self.start_with([object_json("ball", "builtin:sphere", (2.0, 0.0, 0.0)),
                                   object_json("box", "builtin:cube", (4.5, 0.0, 0.0))])
        session.click(screen_x(4.5), 400)  # on the box
        self.assertIn("object/1/Trans", session.widgets(), "the box's fields show")
        outlined = session.screenshot("editing-box-selected")
        # Its outline is orange, on either side of the box, and round the ball there is none.
        orange = outlined.bounding_box(lambda rgb: rgb[0] > 200 and 100 < rgb[1] < 180 and rgb[2] < 60, SCENE_AREA)
        self.assertIsNotNone(orange, "the selection is outlined")
        self.assertGreater(orange[0], screen_x(2.0) + PIXELS_PER_UNIT, "round the box, not the ball")

        session.move_to(*OVER_THE_VIEW)
        session.key("Delete")
        left = session.screenshot("editing-box-deleted")
        self.assertFalse(not_background(left.pixel(screen_x(4.5), 400)), "the box is gone")
        self.assertTrue(not_background(left.pixel(screen_x(2.0), 430)), "the ball stays")
        self.assertEqual(["ball"], [o["name"] for o in self.saved_objects(session)])

    def test_a_click_on_empty_space_and_escape_clear_the_selection(self):
        session = self.start_with([object_json("ball", "builtin:sphere", (2.0, 0.0, 0.0))])
        session.click(screen_x(2.0), 430)
        self.assertIn("object/0/Trans", session.widgets())
        session.click(*OVER_THE_VIEW)
        self.assertNotIn("object/0/Trans", session.widgets(), "a click on nothing clears it")
        session.click_widget("object/0/name")  # chosen in the list instead
        self.assertIn("object/0/Trans", session.widgets())
        session.move_to(*OVER_THE_VIEW)
        session.key("Escape")
        self.assertNotIn("object/0/Trans", session.widgets(), "Escape clears it")
        self.finish(session)

    def test_dragging_the_red_arrow_moves_along_x_only_and_is_one_step(self):
        session = self.start_with([object_json("ball", "builtin:sphere", (2.0, 0.0, 0.0))])
        session.click(screen_x(2.0), 460)  # below the handle, on the ball
        # The red arrow runs right from the ball's centre; dragged a unit right and a
        # little down, the ball follows along x alone.
        grab = (screen_x(2.0) + 80, 400)
        session.drag(grab[0], grab[1], grab[0] + round(PIXELS_PER_UNIT), grab[1] + 40)
        moved = session.screenshot("editing-arrow-dragged")
        self.assertTrue(not_background(moved.pixel(screen_x(3.0), 460)), "the ball is a unit right")
        session.move_to(*OVER_THE_VIEW)
        session.key("ctrl+z")
        self.assertTrue(not_background(session.screenshot("editing-drag-undone").pixel(screen_x(2.0), 460)),
                        "one Ctrl+Z takes the whole drag back")
        session.key("ctrl+shift+z")
        [ball] = self.saved_objects(session)
        self.assertAlmostEqual(3.0, ball["translation"][0], delta=0.08)
        self.assertEqual([0.0, 0.0], ball["translation"][1:], "along x only")

    def test_shift_middle_drag_pans_without_turning(self):
        session = self.start_with([object_json("box", "builtin:cube", (2.0, 0.0, 0.0))])
        session.click_widget("grid")  # seen from above once panned down; the box alone
        before = scene_box(session.screenshot("editing-before-pan"))
        session.middle_drag(800, 300, 900, 350, holding="shift")
        after = scene_box(session.screenshot("editing-panned"))
        # The point looked at moves with the pointer, and the box with it (an orbit by that
        # drag would move it a few tens of pixels, not a hundred).
        centre_shift = ((after[0] + after[2] - before[0] - before[2]) / 2, (after[1] + after[3] - before[1] - before[3]) / 2)
        self.assertAlmostEqual(100, centre_shift[0], delta=6, msg=f"{before} -> {after}")
        self.assertAlmostEqual(50, centre_shift[1], delta=6, msg=f"{before} -> {after}")
        self.assertAlmostEqual(before[3] - before[1], after[3] - after[1], delta=2, msg="the same size: not turned")
        self.finish(session)

    def assert_beside_the_panel(self, session, shot, least_width):
        """Every bright (lit white) pixel lies in the strip right of the panel, clear of
        its edge, and spans at least least_width pixels there."""
        x0, y0, x1, y1 = session.widget("panel")
        right = shot.bounding_box(bright, (x1 + 1, 0, shot.width, shot.height))
        self.assertIsNotNone(right)
        self.assertGreater(right[0], x1 + 3, "nothing reaches under the panel")
        self.assertGreater(right[2] - right[0], least_width)
        for strip in [(0, 0, x0, shot.height), (0, y1 + 1, x1, shot.height), (0, 0, x1, y0)]:
            self.assertIsNone(shot.bounding_box(bright, strip), f"nothing outside the strip beside the panel: {strip}")
        return right

    def test_fit_view_home_and_f_frame_beside_the_panel(self):
        # One object behind the panel, one far up and right, out of view.
        session = self.start_with([object_json("hidden", "builtin:sphere", (-6.0, 0.0, 0.0)),
                                   object_json("away", "builtin:cube", (9.0, 6.0, 0.0))])
        session.click_widget("Fit view")
        self.assert_beside_the_panel(session, session.screenshot("editing-fitted"), 300)  # both, side by side

        session.click_widget("Reset view")
        session.move_to(*OVER_THE_VIEW)
        session.key("Home")
        self.assert_beside_the_panel(session, session.screenshot("editing-home"), 300)

        session.click_widget("object/1/name")  # the cube alone
        session.move_to(*OVER_THE_VIEW)
        session.key("f")
        cube = self.assert_beside_the_panel(session, session.screenshot("editing-f"), 250)
        self.assertGreater(cube[3] - cube[1], 300, "the cube alone fills the view's height")
        self.finish(session)

    def test_a_name_changed_by_double_click_is_saved_and_read_back(self):
        session = self.start_with([object_json("box", "builtin:cube")])
        session.double_click_widget("object/0/name", until="object/0/rename")
        session.key("ctrl+a")
        session.type_text("lamp")
        session.key("Return")
        self.assertEqual(["lamp"], [o["name"] for o in self.saved_objects(session)])

        again = self.start(cwd=session.cwd, args=["mine.json"])
        # The field shows the name read back.
        again.double_click_widget("object/0/name", until="object/0/rename")
        again.key("End")
        again.type_text("s")
        again.key("Return")
        again.request_close()
        self.assertEqual(0, again.click_widget_to_exit("question/Save"))
        with open(os.path.join(session.cwd, "mine.json"), encoding="utf-8") as f:
            self.assertEqual(["lamps"], [o["name"] for o in json.load(f)["objects"]])

    def test_ctrl_d_copies_the_selection_beside_it_and_ctrl_z_takes_the_copy_back(self):
        # The built-in cube is two units wide: the copy stands 2.2 units right.
        copy_spot = (screen_x(2.6), 440)
        session = self.start_with([object_json("box", "builtin:cube")])
        session.click(500, 430)
        session.move_to(*OVER_THE_VIEW)
        session.key("ctrl+d")
        copied = session.screenshot("editing-duplicated")
        self.assertIn("object/1/Trans", session.widgets(), "the copy is selected")
        self.assertTrue(not_background(copied.pixel(*copy_spot)), "the copy stands beside the box")
        session.key("ctrl+z")
        self.assertNotIn("object/1/name", session.widgets(), "one Ctrl+Z takes the copy back")
        self.assertFalse(not_background(session.screenshot("editing-duplicate-undone").pixel(*copy_spot)))
        session.key("ctrl+y")
        objects = self.saved_objects(session)
        self.assertEqual(["box", "box"], [o["name"] for o in objects])
        self.assertAlmostEqual(2.2, objects[1]["translation"][0], places=5)
        self.assertEqual([0.0, 0.0], objects[1]["translation"][1:])


if __name__ == "__main__":
    unittest.main()
