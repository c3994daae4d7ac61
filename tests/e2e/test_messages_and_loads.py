"""What the user is told in the window, and loads that never freeze it.

The panel's status row shows the newest message and, while a file loads, its progress
and a Cancel button; the Messages window lists every message with its time. Text in
screenshots is read with tesseract.
"""

import os
import subprocess
import tempfile
import time
import unittest

from harness import CLOSE_WINDOW, EditorTestCase

SCENE_AREA = (470, 0, 1000, 800)


def status_row(session):
    """x0, y0, x1, y1 of the panel's status row: the Messages button, then the newest
    message or a load's progress, to the panel's right edge."""
    x0, y0, x1, y1 = session.widget("Messages")
    return (x0, y0 - 2, session.widget("panel")[2] - 2, y1 + 2)


def messages_window(session):
    x0, y0, x1, y1 = session.widget("messages")
    return (x0, y0, x1, y1)


# The histogram colour Dear ImGui's dark style fills a progress bar with.
def is_progress_fill(rgb):
    red, green, blue = rgb
    return red > 200 and 150 < green < 200 and blue < 40


def big_obj(megabytes):
    """Many tiny triangles, a file the software GL could still draw if it had to."""
    block = b"v 0 0 0\nv 0.001 0 0\nv 0 0.001 0\nf -3 -2 -1\n"
    return block * (megabytes * 1000000 // len(block))


# The editor's reading capped at 1 MB a second: a 20 MB file then loads for twenty seconds
# on any machine, long enough to watch its progress, cancel it or close the window. (At
# five seconds, a machine loaded with four tests at once and two busy processes finished
# the load before the test's screenshots and its click on Cancel; a load cut short costs
# the tests nothing.)
SLOW_READS = {"EDITOR_READ_BYTES_PER_SECOND": "1000000"}


# A digit as tesseract reads the panel's font: a zero sometimes comes back as another
# round glyph ("01:12:26" was read as "@1:12:26" on one run, "020207" as "820207" on
# another). The colons, which are what shows a time, must still be read as colons.
OCR_DIGIT = r"[0-9@OoDQ]"
CLOCK_TIME = rf"{OCR_DIGIT}{{2}}:{OCR_DIGIT}{{2}}:{OCR_DIGIT}{{2}}"


def squeezed(text):
    """tesseract sometimes reads a space after a dot; compare text without spaces."""
    return "".join(text.split())


def read_text(shot, box, white_only=False):
    """The text tesseract reads in box of a screenshot, upscaled and inverted into dark
    text on white, which it reads far better than the panel's light text on dark.
    white_only keeps white text alone (the darkest of a pixel's channels), as over the
    progress bar's yellow fill, which is as bright as the text in grey."""
    x0, y0, x1, y1 = box
    grey = ["-separate", "-evaluate-sequence", "min"] if white_only else ["-colorspace", "Gray"]
    with tempfile.TemporaryDirectory() as folder:
        prepared = os.path.join(folder, "text.png")
        subprocess.run(["convert", shot.path, "-crop", f"{x1 - x0}x{y1 - y0}+{x0}+{y0}", "+repage", *grey,
                        "-resize", "400%", "-negate", "-threshold", "75%", prepared], check=True)
        result = subprocess.run(["tesseract", prepared, "-", "--psm", "6"], capture_output=True, text=True,
                                check=True)
    return " ".join(result.stdout.split())


class MessagesAndLoadsTest(EditorTestCase):
    def pick_first_file(self, session, name):
        session.click_widget("Load obj")
        session.click_widget("dialog/row/" + name)
        session.click_widget("dialog/Ok")
        self.progress_bar = session.widget("progress") if "progress" in session.widgets() else None

    def progress_fill(self, shot):
        return shot.count(is_progress_fill, self.progress_bar) if self.progress_bar else 0

    def test_an_empty_obj_says_why_in_the_panel_and_the_messages_window(self):
        session = self.start(extra_files={"empty.obj": b""})
        self.pick_first_file(session, "empty.obj")
        session.wait_loads()
        shot = session.screenshot("messages-empty-obj")
        row = status_row(session)
        status = read_text(shot, row)
        # The bare name and the reason lead; the whole line, path and all, is the tooltip's.
        self.assertIn("empty.obj:nodrawabletriangles", squeezed(status))
        session.move_to((row[0] + row[2]) // 2, (row[1] + row[3]) // 2)
        session.wait_frames(1.0)  # the tooltip's delay
        hovered = session.screenshot("messages-status-tooltip")
        tooltip = read_text(hovered, (row[0] + 100, row[3] - 4, 1000, row[3] + 30), white_only=True)
        self.assertIn("Couldnotloadthemesh", squeezed(tooltip))
        session.move_to(900, 700)
        reddish = shot.count(lambda rgb: rgb[0] > 200 and rgb[1] < 140 and rgb[2] < 140, row)
        self.assertGreater(reddish, 50, "an error is shown in red")
        line = "Could not load the mesh " + os.path.join(session.cwd, "empty.obj") + ": no drawable triangles in it"
        self.assertIn(line + "\n", session.stderr())

        session.click_widget("Messages")
        listed = session.screenshot("messages-window")
        text = read_text(listed, messages_window(session))
        self.assertIn("nodrawabletriangles", squeezed(text))
        self.assertRegex(text, CLOCK_TIME, "each message has its time")

        session.click_widget("messages/Clear")
        cleared = session.screenshot("messages-cleared")
        self.assertNotIn("drawable", read_text(cleared, messages_window(session)))
        self.assertIn("Nomessages", squeezed(read_text(cleared, row)))
        self.assertEqual(0, session.close())

    def test_a_big_load_keeps_repainting_and_cancel_leaves_the_scene_as_it_was(self):
        session = self.start(extra_files={"big.obj": big_obj(20)}, extra_env=SLOW_READS)
        before = session.screenshot("load-before")
        self.pick_first_file(session, "big.obj")
        row = status_row(session)

        # Screenshots first and reading them after, so the load is still running at Cancel.
        shots = []
        for i in range(3):
            shots.append(session.screenshot(f"load-progress-{i}"))
            time.sleep(0.3)
        session.click_widget("Cancel")
        session.move_to(900, 700)  # off the status row, whose tooltip would cover the scene
        session.wait_loads()
        after = session.screenshot("load-cancelled")

        fills = [self.progress_fill(shot) for shot in shots]
        self.assertGreater(fills[0], 0, "the progress bar shows")
        self.assertLess(fills[0], fills[-1], f"the bar grows while the window repaints: {fills}")
        for shot in shots:
            self.assertIn("Loadingbig.obj", squeezed(read_text(shot, row, white_only=True)))
        self.assertEqual(0, self.progress_fill(after))
        x0, y0, x1, y1 = SCENE_AREA
        changed = sum(1 for y in range(y0, y1, 4) for x in range(x0, x1, 4)
                      if before.pixel(x, y) != after.pixel(x, y))
        self.assertEqual(0, changed, "nothing was added to the scene")
        self.assertIn("Cancelledloading", squeezed(read_text(after, row)))
        self.assertNotIn("Loaded big.obj", session.stderr())
        self.assertEqual(0, session.close())

    def test_files_dropped_while_a_file_loads_are_turned_away_with_a_word(self):
        # The running load textures or adds by table index, and a dropped scene would
        # replace every object under it: a drop meanwhile opens nothing and says so.
        session = self.start(extra_files={"big.obj": big_obj(20), "small.obj": b"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
                             extra_env=SLOW_READS)
        self.pick_first_file(session, "big.obj")
        self.assertEqual(1, session.window_number_property("_EDITOR_LOADING"), "big.obj is loading")
        session.drop("small.obj")
        self.assertIn("Dropped files are not opened while a file loads", session.stderr())
        session.click_widget("Cancel")
        session.wait_loads()
        errors = session.stderr()
        self.assertNotIn("Loaded small.obj", errors)
        self.assertNotIn("Loaded big.obj", errors)
        session.drop("small.obj")  # once nothing loads, the same drop is opened
        self.assertIn("Loaded small.obj", session.stderr())
        self.assertEqual(0, session.close())

    def window_is_gone(self, session):
        info = subprocess.run(["xwininfo", "-id", session.window], env=session.env, capture_output=True, text=True)
        return info.returncode != 0 or "IsUnMapped" in info.stdout

    def test_closing_the_window_mid_load_closes_it_and_exits_with_zero(self):
        session = self.start(extra_files={"big.obj": big_obj(20)}, extra_env=SLOW_READS)
        self.pick_first_file(session, "big.obj")
        shot = session.screenshot("close-mid-load")
        self.assertGreater(self.progress_fill(shot), 0, "the load is running")
        # As a window manager asks; then the window must go, whatever the loader was
        # doing, and the program end cleanly once it has stopped and joined it. How soon
        # (within a second) is the benchmarks' to say: a busy machine can delay any
        # process by that much. The bound here only tells a hang from a close.
        subprocess.run([CLOSE_WINDOW, session.window], env=session.env, check=True)
        deadline = time.monotonic() + 60.0
        while not self.window_is_gone(session) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertTrue(self.window_is_gone(session), "the window closed")
        self.assertEqual(0, session.wait_exit(timeout=60.0))
        self.assertNotIn("Loaded big.obj", session.stderr())


if __name__ == "__main__":
    unittest.main()
