"""Model files are told apart by the file itself, not by its name: two files of one name
in two folders are two meshes, and a file rewritten on disk is read again."""

import os
import time
import unittest

from harness import EditorTestCase, is_background

# Longer than Dear ImGui's double-click time.
DOUBLE_CLICK_SECONDS = 0.4

# At the start's view one unit is about 90 pixels, the origin at (500, 400), y up. The
# panel covers the scene's left half, so both squares lie to the right of the origin.
UPPER = (581, 319)  # the middle of the square from (0.3, 0.3) to (1.5, 1.5)
LOWER = (581, 481)  # the middle of the square from (0.3, -1.5) to (1.5, -0.3)


def square_obj(y0, y1):
    """A square facing the viewer, written without normals (the editor computes them)."""
    return (f"v 0.3 {y0} 0\nv 1.5 {y0} 0\nv 1.5 {y1} 0\nv 0.3 {y1} 0\n"
            "f 1 2 3 4\n").encode()


UPPER_OBJ = square_obj(0.3, 1.5)
LOWER_OBJ = square_obj(-1.5, -0.3)


class ModelFilesTest(EditorTestCase):
    def finish(self, session):
        self.assertEqual(0, session.close())
        errors = session.stderr()
        self.assertNotIn("Could not load", errors)

    def pick(self, session, rows):
        """Opens the dialog with "Load obj", clicks the rows of these names in turn, and
        confirms. Between clicks it waits as a user reads the folder entered: two clicks
        on one spot within Dear ImGui's 0.3 s are a double click, whose second click on a
        folder's row goes to that folder and not to the row the folder entered shows
        there."""
        session.click_widget("Load obj")
        for row in rows:
            session.click_widget("dialog/row/" + row)
            time.sleep(DOUBLE_CLICK_SECONDS)
        session.click_widget("dialog/Ok")
        session.wait_loads()
        # The first model in an empty scene is framed; the start view is the one the
        # points above are measured in.
        session.click_widget("Reset view")

    def drawn(self, shot, point):
        return not is_background(shot.pixel(*point))

    def test_same_named_files_in_two_folders_are_both_drawn(self):
        session = self.start(extra_files={"one/m.obj": UPPER_OBJ, "two/m.obj": LOWER_OBJ})
        self.pick(session, ["one", "m.obj"])
        first = session.screenshot("model-files-first-m")
        self.assertTrue(self.drawn(first, UPPER), "one/m.obj is drawn")
        self.assertFalse(self.drawn(first, LOWER))

        self.pick(session, ["..", "two", "m.obj"])  # up, into two, its m.obj
        both = session.screenshot("model-files-both-m")
        self.assertTrue(self.drawn(both, UPPER), "one/m.obj is still drawn")
        self.assertTrue(self.drawn(both, LOWER), "two/m.obj is drawn too, not one/m.obj again")
        # Computed normals light the squares: not the unlit white of a mesh without them.
        self.assertLess(max(both.pixel(*LOWER)), 250, both.pixel(*LOWER))
        self.finish(session)

    def test_a_file_rewritten_on_disk_is_read_again(self):
        session = self.start(extra_files={"shapes/s.obj": UPPER_OBJ})
        self.pick(session, ["shapes", "s.obj"])
        before = session.screenshot("model-files-before-rewrite")
        self.assertTrue(self.drawn(before, UPPER))
        self.assertFalse(self.drawn(before, LOWER))

        path = os.path.join(session.cwd, "shapes", "s.obj")
        with open(path, "wb") as out:
            out.write(LOWER_OBJ)
        self.pick(session, ["s.obj"])  # the dialog still shows shapes/: its s.obj
        after = session.screenshot("model-files-after-rewrite")
        self.assertTrue(self.drawn(after, LOWER), "the new shape is drawn")
        self.assertTrue(self.drawn(after, UPPER), "the first object keeps the shape it was given")
        self.finish(session)


if __name__ == "__main__":
    unittest.main()
