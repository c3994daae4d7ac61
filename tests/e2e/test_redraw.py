"""The editor draws only when something changes what it shows, and then shows it.

Between changes it draws nothing and its frame rate line says "idle". After each kind of
wake-up (a click, a typed value, a finished load, a new message, a resize) the window shows
the new state, not the frame drawn before it went idle.
"""

import time
import unittest

from harness import EditorTestCase, is_background
from test_gui import PYRAMID_OBJ, SCENE_AREA, changed_fraction, not_background, scene_box, type_file_name
from test_messages_and_loads import is_progress_fill, read_text, squeezed, status_row

SCENE_SPOT = (750, 600)
# One unit is about 90 pixels at the start's view, the origin at x = 500.
PIXELS_PER_UNIT = 90
# A model padded with comment lines to 1.5 MB, read at 1 MB a second: its load lasts long
# enough to be seen running, and ends while nothing else happens.
SLOW_READS = {"EDITOR_READ_BYTES_PER_SECOND": "1000000"}
PADDED_PYRAMID = PYRAMID_OBJ + b"# padding to make the read last\n" * 47000


def is_red(rgb):
    red, green, blue = rgb
    return red > 200 and green < 140 and blue < 140


class RedrawTest(EditorTestCase):
    def frame_rate_text(self, session, shot):
        x0, y0, _, y1 = session.widget("frame rate")
        return squeezed(read_text(shot, (x0 - 6, y0 - 2, session.widget("panel")[2] - 2, y1 + 2)))

    @staticmethod
    def settle(session):
        """Waits until the editor is idle, whatever number of frames that takes, and past
        the frame a hover delay asks for, so that what is sent next is the only thing that
        can wake it."""
        session.wait_frames(1000)
        time.sleep(0.2)
        session.wait_frames(1000)

    def click_alone(self, session, x, y):
        """A click that alone wakes the editor: the pointer is moved there first and the
        frames of the motion are over before the button goes down."""
        session.move_to(x, y)
        self.settle(session)
        session.xdotool("click", "1")
        session.wait_frames()

    def test_an_unchanged_window_is_not_drawn_again_and_says_it_is_idle(self):
        session = self.start()
        frame = session.frame_number()
        time.sleep(1.0)
        self.assertEqual(frame, session.frame_number(), "no frame is drawn while nothing changes")
        self.assertEqual(1, session.window_number_property("_EDITOR_IDLE"))
        self.assertIn("Applicationidle", self.frame_rate_text(session, session.screenshot("redraw-idle")),
                      "the last frame before the wait already says idle")

        # With the middle button held over the scene, frames follow one another.
        session.move_to(*SCENE_SPOT)
        session.xdotool("mousedown", "2")
        session.wait_frames(20)
        self.assertEqual(0, session.window_number_property("_EDITOR_IDLE"))
        drawing = self.frame_rate_text(session, session.screenshot("redraw-drawing"))
        session.xdotool("mouseup", "2")
        session.wait_frames()
        self.assertRegex(drawing, r"Applicationaverage[0-9.]+ms/frame\([0-9.]+FPS\)", "a frame rate while drawing")
        self.assertIn("Applicationidle", self.frame_rate_text(session, session.screenshot("redraw-idle-again")))
        self.finish(session)

    def test_each_kind_of_wake_up_shows_the_new_state(self):
        session = self.start(extra_files={"models/pyramid.obj": PADDED_PYRAMID, "broken.obj": b"not a mesh\n"},
                             extra_env=SLOW_READS)
        empty = session.screenshot("wake-start")
        self.assertIsNone(scene_box(empty))

        # Clicks: the combo opens its list, a shape is chosen, ADD adds it.
        combo = session.widget("primitive")
        self.click_alone(session, *session.widget_centre("primitive"))
        listed = session.screenshot("wake-combo-open")
        below_combo = (combo[0], combo[3] + 4, combo[2] + 40, combo[3] + 90)
        self.assertGreater(changed_fraction(empty, listed, below_combo), 0.2, "the shape list is shown")
        self.click_alone(session, *session.widget_centre("primitive/cube"))
        self.click_alone(session, *session.widget_centre("ADD"))
        added = session.screenshot("wake-clicked")
        box = scene_box(added)
        self.assertIsNotNone(box, "the added cube is drawn")
        self.assertAlmostEqual(400, (box[1] + box[3]) / 2, delta=6)

        # A click in the list selects the cube: its fields show.
        self.click_alone(session, *session.widget_centre("object/0/name"))
        session.widget("object/0/Trans/x")
        # A typed value: the cube moves three units right.
        session.ctrl_click(*session.widget_centre("object/0/Trans/x"))
        session.key("ctrl+a")
        self.settle(session)
        session.type_text("3")
        session.key("Return")
        typed = session.screenshot("wake-typed")
        self.assertTrue(is_background(typed.pixel(520, 400)), "the cube left the origin")
        self.assertGreater(scene_box(typed)[0], 500 + 1.5 * PIXELS_PER_UNIT, "it is drawn three units right")
        session.key("Escape")  # the selection goes: the cube alone from here on

        # A load that ends while nothing else happens: its model is drawn at the origin.
        before_load = session.screenshot("wake-before-load")
        row = status_row(session)
        session.click_widget("Load obj")
        type_file_name(session, "models/pyramid.obj")
        session.move_to(*SCENE_SPOT)
        progress_bar = session.widget("progress")
        self.assertGreater(session.screenshot("wake-loading").count(is_progress_fill, progress_bar), 0,
                           "the load's progress shows")
        session.wait_loads()
        loaded = session.screenshot("wake-loaded")
        self.assertTrue(is_background(before_load.pixel(520, 420)))
        self.assertTrue(not_background(loaded.pixel(520, 420)), "the loaded model is drawn")
        self.assertEqual(0, loaded.count(is_progress_fill, progress_bar), "and the progress bar is gone")
        self.assertIn("Loadedmodels/pyramid.obj", squeezed(read_text(loaded, row)))

        # A new message: a file dropped on the window that cannot be read says so.
        self.settle(session)
        session.drop("broken.obj")
        told = session.screenshot("wake-message")
        self.assertIn("broken.obj:nodrawabletriangles", squeezed(read_text(told, row)))
        self.assertGreater(told.count(is_red, row), 50, "in red, as an error")
        self.assertLess(changed_fraction(loaded, told, SCENE_AREA), 0.001, "the scene stays as it was")

        # A resize: the new size is drawn whole, the cube and the model about its new centre.
        # The pointer stays off the window, so it crosses no edge as the window changes.
        session.xdotool("mousemove", "1270", "1010")
        self.settle(session)
        session.xdotool("windowsize", session.window, "1200", "600")
        session.wait_frames()
        resized = session.screenshot("wake-resized")
        self.assertEqual((1200, 600), (resized.width, resized.height))
        for x, y in [(1199, 599), (1199, 10), (600, 599)]:
            self.assertTrue(is_background(resized.pixel(x, y)), f"{x},{y} is drawn: {resized.pixel(x, y)}")
        box = resized.bounding_box(not_background, (470, 0, 1200, 600))
        self.assertAlmostEqual(300, (box[1] + box[3]) / 2, delta=12, msg=f"centred on the new height: {box}")
        self.finish(session)


if __name__ == "__main__":
    unittest.main()
