"""The editor starts, shows its window, clears to the background and exits cleanly."""

import os
import unittest

from harness import BACKGROUND, EditorSession, close_to, is_background


class StartupTest(unittest.TestCase):
    def test_window_opens_clears_and_closes_with_status_zero(self):
        session = EditorSession()
        try:
            session.wait_for_window()
            self.assertEqual("Simple example", session.window_name())
            _, _, width, height = session.window_geometry()
            self.assertEqual((1000, 800), (width, height))

            # Sixty frames in a row must raise no GL error. Left alone the editor soon stops
            # drawing; with the middle button held over the scene it draws frame after frame.
            session.xdotool("mousedown", "2")
            session.wait_frames(60)
            session.xdotool("mouseup", "2")
            session.wait_frames()
            shot = session.screenshot("startup")
            self.assertEqual((1000, 800), (shot.width, shot.height))
            # The control panel sits top-left; everything right of and below it is scene.
            for x, y in [(999, 0), (999, 799), (500, 600), (700, 100), (10, 790)]:
                self.assertTrue(is_background(shot.pixel(x, y)),
                                f"pixel {x},{y} is {shot.pixel(x, y)}, not {BACKGROUND}")
            # The panel (400 x 700 at first) and the axis indicator take the rest.
            self.assertGreater(shot.count(is_background), 800 * 1000 * 6 // 10)

            self.assertEqual(0, session.close())
            errors = session.stderr()
            self.assertNotIn("ERROR", errors)
            self.assertNotIn("Could not load", errors)
        finally:
            session.stop()

    def test_without_a_display_it_reports_and_exits_with_one(self):
        session = EditorSession(display=False)
        try:
            self.assertEqual(1, session.wait_exit())
            self.assertIn("Error: ", session.stderr())
        finally:
            session.stop()

    def test_without_an_opengl_45_core_context_it_reports_and_exits_with_one(self):
        session = EditorSession(extra_env={"MESA_GL_VERSION_OVERRIDE": "3.3"})
        try:
            self.assertEqual(1, session.wait_exit())
            self.assertIn("Error: ", session.stderr())
        finally:
            session.stop()


if __name__ == "__main__":
    unittest.main()
