"""The file dialog confirms as file choosers do: a double click on a file loads it, a double
click on a folder enters that folder only, Enter in the name field confirms, and a typed
folder is entered rather than loaded."""

import unittest

from harness import EditorTestCase
from test_gui import PYRAMID_OBJ

# bin/ lists [Dir] .., [Dir] models; models lists [Dir] .., [Dir] deeper, [File] chair.obj:
# the second click of a double click on "models" lands where "deeper" is then drawn.
FILES = {
    "models/chair.obj": PYRAMID_OBJ,
    "models/deeper/other.obj": PYRAMID_OBJ,
}
SCENE_AREA = (470, 0, 1000, 800)  # right of the panel


def pyramid_drawn(shot):
    """Whether the white pyramid shows: the first model in an empty scene is framed beside
    the panel, wherever that puts it."""
    return shot.count(lambda rgb: min(rgb) > 200, SCENE_AREA) > 5000


class FileDialogTest(EditorTestCase):
    def dialog_is_open(self, session):
        session.wait_frames()
        return "dialog/Ok" in session.widgets()

    def test_double_clicks_enter_a_folder_and_load_a_file(self):
        session = self.start(extra_files=FILES)
        session.click_widget("Load obj")
        session.double_click_widget("dialog/row/models", until="dialog/row/chair.obj")
        # The folder entered shows its own rows; "deeper" was not entered on the way.
        session.widget("dialog/row/chair.obj")
        session.screenshot("dialog-models-entered")
        self.assertIn("dialog/row/deeper", session.widgets(), "models is shown, not models/deeper")
        self.assertTrue(self.dialog_is_open(session))

        session.double_click_widget("dialog/row/chair.obj")
        session.wait_loads()
        loaded = session.screenshot("dialog-double-click-loaded")
        self.assertFalse(self.dialog_is_open(session), "the double click closed the dialog")
        self.assertTrue(pyramid_drawn(loaded), "the chosen mesh is drawn")
        self.assertNotIn("Could not load", session.stderr())
        self.finish(session)

    def test_enter_confirms_and_a_typed_folder_is_entered(self):
        session = self.start(extra_files=FILES)
        session.click_widget("Load obj")
        session.click_widget("dialog/name")
        session.type_text("models")
        session.key("Return")
        # Entered, not loaded: the dialog stays open on the folder's rows.
        session.widget("dialog/row/chair.obj")
        self.assertTrue(self.dialog_is_open(session))
        self.assertNotIn("Could not load", session.stderr())

        session.click_widget("dialog/name")
        session.type_text("chair.obj")
        session.key("Return")
        session.wait_loads()
        loaded = session.screenshot("dialog-enter-loaded")
        self.assertFalse(self.dialog_is_open(session), "Enter confirmed the name")
        self.assertTrue(pyramid_drawn(loaded), "the typed mesh is drawn")
        self.assertNotIn("Could not load", session.stderr())
        self.finish(session)


if __name__ == "__main__":
    unittest.main()
