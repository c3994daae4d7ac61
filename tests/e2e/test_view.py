"""What the user sees of the view and the panel: round spheres in any window shape, a
wheel that scrolls what lies under it, colours that survive textures, typed paths, the
scene buttons, and an editor that starts from any folder and remembers its layout."""

import os
import shutil
import tempfile
import time
import unittest

from harness import APP, EditorSession, EditorTestCase, is_background
from test_gui import (PYRAMID_OBJ, SCENE_AREA, add_primitive, changed_fraction, not_background, scene_box,
                      solid_png, type_file_name, type_into)

SCENE_SPOT = (750, 600)


def panel_title(session):
    """A point on the panel's title bar, and its collapse arrow, at the bar's left end."""
    x0, y0, _, _ = session.widget("panel")
    return (x0 + 90, y0 + 9), (x0 + 11, y0 + 9)


def drag_panel(session, step_pixels, title=None):
    """Drags the panel by its title bar (at title, by default where it is now), ten steps
    of step_pixels right and down."""
    title = title or panel_title(session)[0]
    session.move_to(*title)
    session.xdotool("mousedown", "1")
    for step in range(1, 11):
        session.move_to(title[0] + step_pixels * step, title[1] + step_pixels * step)
    session.xdotool("mouseup", "1")
    session.wait_frames()


def list_text_area(session):
    """The left part of the object list, clear of the scene behind the panel."""
    x0, y0, _, y1 = session.widget("objects")
    return (x0 + 2, y0 + 2, x0 + 238, y1 - 2)



class ViewTest(EditorTestCase):
    def load_mesh_typed(self, session, typed):
        session.click_widget("Load obj")
        type_file_name(session, typed)
        session.wait_loads()
        # The first model in an empty scene is framed; these tests measure the start view.
        session.click_widget("Reset view")

    def scene_is_empty(self, shot):
        return scene_box(shot) is None

    def test_spheres_are_round_at_the_start_size_and_after_resizing(self):
        session = self.start()
        add_primitive(session, "sphere")
        # Folded to its title bar, the panel leaves the whole sphere in view. (Away from the
        # centre the perspective itself would widen it.)
        session.click(*panel_title(session)[1])
        for width, height in [(1000, 800), (1200, 600)]:
            session.xdotool("windowsize", session.window, str(width), str(height))
            session.wait_frames(1.0)
            shot = session.screenshot(f"view-sphere-{width}x{height}")
            self.assertEqual((width, height), (shot.width, shot.height))
            # Clear of the axis indicator in the lower left corner.
            x0, y0, x1, y1 = shot.bounding_box(not_background, (100, 100, width, height))
            self.assertAlmostEqual(1.0, (x1 - x0) / (y1 - y0), delta=0.03, msg=f"{x1 - x0} x {y1 - y0} pixels")
            self.assertAlmostEqual(height / 2, (y0 + y1) / 2, delta=3)
        self.finish(session)

    def test_wheel_scrolls_the_list_over_the_panel_and_zooms_over_the_scene(self):
        session = self.start()
        add_primitive(session, "cube", times=50)  # more lines than the list shows
        before = session.screenshot("view-50-cubes")
        box_before = scene_box(before)
        list_middle = session.widget_centre("objects")
        list_area = list_text_area(session)

        self.assertIn("object/0/name", session.widgets())
        session.scroll(*list_middle, -6)
        scrolled = session.screenshot("view-list-scrolled")
        # The lines look alike; the first is no longer drawn, later ones are.
        self.assertNotIn("object/0/name", session.widgets(), "the list scrolled")
        self.assertIn("object/40/name", session.widgets())
        self.assertEqual(box_before, scene_box(scrolled), "the scene kept its size")

        # A middle drag that starts over the panel belongs to the panel: no orbit.
        session.middle_drag(list_middle[0], list_middle[1], 750, 150)
        dragged = session.screenshot("view-drag-from-panel")
        self.assertLess(changed_fraction(scrolled, dragged, SCENE_AREA), 0.001, "the scene did not turn")

        session.scroll(*SCENE_SPOT, 10)
        zoomed = session.screenshot("view-zoomed")
        self.assertGreater(scene_box(zoomed)[3] - scene_box(zoomed)[1], (box_before[3] - box_before[1]) * 1.2)
        # Against the list with the pointer off it, as it is now: a hovered line is lit.
        self.assertLess(changed_fraction(dragged, zoomed, list_area), 0.02, "the list stayed")
        self.finish(session)

    def test_texture_cancel_keeps_it_and_removing_it_brings_the_colour_back(self):
        session = self.start(extra_files={"models/chair.obj": PYRAMID_OBJ,
                                          "models/green.png": solid_png("#20ff20")})
        self.load_mesh_typed(session, "models/chair.obj")  # relative, through a folder
        type_into(session, "object/0/color/g", "0", drag_field=True)  # magenta
        magenta = session.screenshot("view-magenta").pixel(520, 420)
        self.assertGreater(magenta[0], magenta[1] + 60, magenta)
        self.assertGreater(magenta[2], magenta[1] + 60, magenta)

        session.click_widget("object/0/Load Texture")
        type_file_name(session, "models/green.png")
        session.wait_loads()
        session.click_widget("object/0/Load Texture")
        session.click_widget("dialog/Cancel")
        green = session.screenshot("view-green-after-cancel").pixel(520, 420)
        self.assertGreater(green[1], green[0] + 60, f"the texture is still on after Cancel: {green}")

        session.click_widget("object/0/Remove Texture")
        back = session.screenshot("view-texture-removed").pixel(520, 420)
        self.assertLess(abs(back[0] - magenta[0]) + abs(back[1] - magenta[1]) + abs(back[2] - magenta[2]), 12,
                        f"{back} is the colour set before, {magenta}")
        self.finish(session)

    def test_typed_absolute_path_loads(self):
        session = self.start(extra_files={"models/chair.obj": PYRAMID_OBJ})
        self.load_mesh_typed(session, os.path.join(session.cwd, "models", "chair.obj"))
        shot = session.screenshot("view-absolute-path")
        self.assertTrue(not_background(shot.pixel(520, 420)), "the mesh is drawn")
        self.assertNotIn("Could not load", session.stderr())
        self.finish(session)

    def test_delete_clear_reset_view_and_fit_view(self):
        session = self.start(extra_files={"models/chair.obj": PYRAMID_OBJ})
        self.load_mesh_typed(session, "models/chair.obj")
        type_into(session, "object/0/Trans/x", "40")
        type_into(session, "object/0/Trans/y", "30")
        self.assertTrue(self.scene_is_empty(session.screenshot("view-model-away")), "(40, 30, 0) is out of view")

        session.click_widget("Fit view")
        session.move_to(750, 700)
        session.key("Escape")  # no outline nor handle: the model alone
        fitted = session.screenshot("view-fitted")
        box = scene_box(fitted)
        self.assertIsNotNone(box, "Fit view brings the model into view")
        panel_right = session.widget("panel")[2]
        self.assertGreater(box[0], panel_right, "beside the panel, not under it")
        self.assertAlmostEqual(400, (box[1] + box[3]) / 2, delta=60)
        self.assertGreater(box[3] - box[1], 350, "it fills much of the view")
        self.assertLess(box[3] - box[1], 760, "and not more than the view")

        # The orbit now turns about a point near the model: it stays in view.
        session.middle_drag(750, 600, 850, 500)
        turned = session.screenshot("view-fitted-turned")
        self.assertIsNotNone(scene_box(turned))

        session.click_widget("Reset view")
        self.assertTrue(self.scene_is_empty(session.screenshot("view-reset")), "back to the start view")

        add_primitive(session, "sphere")
        session.scroll(*session.widget_centre("objects"), 10)  # the list shows its first object again
        session.click_widget("object/0/name")  # the model
        session.click_widget("object/0/Delete")
        session.click_widget("Fit view")
        sphere = session.screenshot("view-sphere-fitted")
        box = scene_box(sphere)
        self.assertIsNotNone(box)
        self.assertGreater(box[3] - box[1], 350, "only the sphere is fitted: the model is gone")

        session.click_widget("Clear")
        session.click_widget("question/Don't Save")  # the scene was never saved
        self.assertTrue(self.scene_is_empty(session.screenshot("view-cleared")))
        self.finish(session)


class StartAnywhereTest(EditorTestCase):
    def test_started_from_another_folder_it_draws_and_writes_nothing_there(self):
        elsewhere = tempfile.mkdtemp(prefix="editor-elsewhere-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        session = EditorSession(cwd=elsewhere)
        self.addCleanup(session.stop)
        session.wait_for_window()
        add_primitive(session, "sphere")
        shot = session.screenshot("view-from-elsewhere")
        self.assertTrue(not_background(shot.pixel(520, 400)), "the sphere is drawn")
        self.assertEqual(0, session.close())
        self.assertNotIn("ERROR", session.stderr())
        self.assertEqual([], os.listdir(elsewhere))
        # The window layout goes to the config folder, whatever the working directory.
        self.assertEqual(["imgui.ini"], os.listdir(session.user_config_dir))

    def test_without_its_shaders_it_says_so_once_and_exits_with_one(self):
        copy = tempfile.mkdtemp(prefix="editor-no-shaders-")
        self.addCleanup(shutil.rmtree, copy, True)
        os.makedirs(os.path.join(copy, "bin"))
        shutil.copytree(os.path.join(os.path.dirname(APP), "..", "resource"), os.path.join(copy, "resource"))
        os.remove(os.path.join(copy, "resource", "vs.vert"))
        program = os.path.join(copy, "bin", "app")
        shutil.copy2(APP, program)
        session = EditorSession(app=program, cwd=os.path.join(copy, "bin"))
        self.addCleanup(session.stop)
        self.assertEqual(1, session.wait_exit())
        lines = session.stderr().splitlines()
        self.assertEqual(1, len(lines), lines)
        self.assertIn("vs.vert", lines[0])

    def test_a_panel_moved_and_closed_at_once_is_there_next_run_from_another_folder(self):
        first = EditorSession()
        self.addCleanup(first.stop)
        first.wait_for_window()
        drag_panel(first, 30)
        self.assertTrue(is_background(first.screenshot("view-panel-moved").pixel(100, 300)))
        self.assertEqual(0, first.close())

        # The same user (the same config folder) starts it again from another folder.
        second = EditorSession(extra_env={"XDG_CONFIG_HOME": first.config_dir})
        self.assertNotEqual(first.cwd, second.cwd)
        self.addCleanup(second.stop)
        second.wait_for_window()
        shot = second.screenshot("view-panel-remembered")
        self.assertTrue(is_background(shot.pixel(100, 300)), "the old place is empty")
        self.assertFalse(is_background(shot.pixel(600, 600)), "the panel is at its new place")
        self.assertEqual(0, second.close())

    def test_a_config_folder_that_cannot_be_made_is_one_warning_and_the_editor_goes_on(self):
        # XDG_CONFIG_HOME names a file, so no folder can be made below it, even by root.
        blocked = tempfile.NamedTemporaryFile(prefix="editor-config-is-a-file-")
        self.addCleanup(blocked.close)
        session = EditorSession(extra_env={"XDG_CONFIG_HOME": blocked.name})
        self.addCleanup(session.stop)
        session.wait_for_window()
        self.assertNotIn("window layout", session.stderr(), "nothing is said before anything is saved")
        # Dear ImGui asks to save a moved window's place a few seconds after the move.
        drag_panel(session, 10)
        warning = "Could not save the window layout"
        deadline = time.time() + 60
        while warning not in session.stderr():
            self.assertLess(time.time(), deadline, "no warning that the layout cannot be saved")
            session.wait_frames()
        session.wait_frames()
        warned = session.screenshot("view-layout-not-saved")
        _, top, messages_right, bottom = session.widget("Messages")
        status_row = (messages_right, top, messages_right + 300, bottom)
        self.assertIn("Not a directory", session.stderr())
        # It goes on: the panel is moved back (another save a few seconds on) and used, and
        # the window closed (the save at exit), without a second warning.
        drag_panel(session, -10)  # from where the first drag left it
        add_primitive(session, "sphere")
        self.assertTrue(not_background(session.screenshot("view-layout-not-saved-sphere").pixel(560, 400)),
                        "the sphere is drawn")
        next_save = time.time() + 7
        while time.time() < next_save:
            session.wait_frames()
        self.assertEqual(0, session.close())
        layout_lines = [line for line in session.stderr().splitlines() if "window layout" in line]
        self.assertEqual(1, len(layout_lines), layout_lines)
        # Warnings are written in amber (255, 209, 77).
        amber = warned.count(lambda rgb: rgb[0] > 200 and 150 < rgb[1] < 230 and rgb[2] < 120, status_row)
        self.assertGreater(amber, 50, "the warning shows on the status row")


if __name__ == "__main__":
    unittest.main()
