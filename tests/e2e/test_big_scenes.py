"""Big scenes: a scene file of 10,000 objects opens from the command line, shows, scrolls
its list and saves back byte for byte; a scene opening is read while the window keeps
drawing its progress, and Cancel leaves the scene before it as it was."""

import json
import os
import time

from harness import EditorTestCase
from test_gui import PYRAMID_OBJ, SCENE_AREA, TALL_PANEL, add_primitive, not_background, red_png
from test_messages_and_loads import SLOW_READS, big_obj, is_progress_fill

OBJECTS = 10000
SIDE = 100  # objects a row of the grid


def scene_document(objects, mesh_of, texture_of):
    """A scene of objects laid out on a grid in front of the camera, in the editor's own
    form, with numbers it writes back as they are."""
    entries = []
    for i in range(objects):
        entries.append({
            "name": f"object {i}",
            "mesh": mesh_of(i),
            "texture": texture_of(i),
            "color": [1.0, 0.5, 0.25] if i % 3 else [0.25, 1.0, 0.5],
            "translation": [(i % SIDE - SIDE / 2) * 0.0625, (i // SIDE - SIDE / 2) * 0.0625, -(i % 7) * 0.125],
            "rotation": [float(i % 4) * 22.5, float(i % 5) * 45.0, 0.0],
            "scale": [0.03125, 0.03125, 0.03125],
        })
    return {"format": "scene-editor-scene", "version": 1, "background": [0.0, 0.5, 0.5],
            "view": {"fov": 45.0, "orbit": {"yaw": 0.0, "pitch": 0.0},
                     "camera": {"target": [0.0, 0.0, 0.0], "distance": 10.0}},
            "objects": entries}


def scene_text(document):
    """The text the editor writes for document: two-space indents, shortest numbers."""
    return (json.dumps(document, indent=2) + "\n").encode()


def objects_shown(session):
    """The indexes of the objects whose name the panel shows, within the panel."""
    x0, y0, x1, y1 = session.widget("panel")
    return sorted(int(key.split("/")[1]) for key, box in session.widgets().items()
                  if key.startswith("object/") and key.endswith("/name") and y0 <= box[1] and box[3] <= y1)


class BigScenesTest(EditorTestCase):
    def test_a_10000_object_scene_opens_shows_scrolls_its_list_and_saves_back_byte_for_byte(self):
        # Each file by one name, as the editor writes each file's reference once.
        meshes = ["models/pyramid.obj", "builtin:cube", "builtin:sphere"]
        text = scene_text(scene_document(OBJECTS, lambda i: meshes[i % 3],
                                         lambda i: "models/red.png" if i % 2 else None))
        session = self.start(extra_files={"models/pyramid.obj": PYRAMID_OBJ, "models/red.png": red_png(),
                                          "big.json": text},
                             config_files={"imgui.ini": TALL_PANEL}, args=["big.json"])
        session.wait_loads()
        shot = session.screenshot("big-scene-opened")
        self.assertIn(f"Opened the scene big.json: {OBJECTS} objects\n", session.stderr())
        box = shot.bounding_box(not_background, SCENE_AREA)
        self.assertIsNotNone(box, "the objects are drawn")
        x0, y0, x1, y1 = box
        self.assertGreater((x1 - x0) * (y1 - y0), 300 * 300, f"the grid of objects fills the view: {box}")
        red = shot.count(lambda rgb: rgb[0] > 150 and rgb[1] < 90 and rgb[2] < 90, SCENE_AREA)
        self.assertGreater(red, 500, "the textured objects are drawn red")

        # The list scrolls: the wheel over it brings other objects into view.
        shown = objects_shown(session)
        self.assertTrue(shown, "the list shows no object")
        x0, y0, x1, y1 = session.widget(f"object/{shown[-1]}/name")
        session.scroll((x0 + x1) // 2, (y0 + y1) // 2, 20 if shown[0] > 0 else -20)
        scrolled = objects_shown(session)
        session.screenshot("big-scene-scrolled")
        self.assertTrue(scrolled, "the list shows no object after scrolling")
        self.assertNotEqual(shown[0], scrolled[0], f"the list did not scroll: {shown} then {scrolled}")

        path = os.path.join(session.cwd, "big.json")
        opened_inode = os.stat(path).st_ino
        session.click_widget("Save scene")
        session.wait_frames()
        with open(path, "rb") as f:
            saved = f.read()
        self.assertIn(f"Saved the scene to {os.path.abspath(path)}: {OBJECTS} objects\n", session.stderr())
        self.assertNotEqual(opened_inode, os.stat(path).st_ino, "the file was not written anew")
        self.assertEqual(len(text), len(saved))
        self.assertTrue(saved == text, "the saved scene differs from the file it was opened from")
        self.finish(session)

    def test_a_scene_opening_keeps_drawing_its_progress_and_cancel_leaves_the_scene_before(self):
        # Read at 1 MB a second, the scene's 20 MB model takes twenty seconds.
        slow = scene_text(scene_document(100, lambda i: "big.obj" if i % 2 else "builtin:cube", lambda i: None))
        session = self.start(extra_files={"big.obj": big_obj(20), "slow.json": slow}, extra_env=SLOW_READS)
        add_primitive(session, "torus")
        before = session.screenshot("scene-open-before")

        session.click_widget("Open scene")
        session.click_widget("question/Don't Save")
        session.click_widget("dialog/row/slow.json")
        session.click_widget("dialog/Ok")
        progress_bar = session.widget("progress")
        shots, frames = [], []
        for i in range(3):
            frames.append(session.frame_number())
            shots.append(session.screenshot(f"scene-open-progress-{i}"))
            time.sleep(0.3)
        self.assertEqual(1, session.window_number_property("_EDITOR_LOADING"), "the scene is still opening")
        session.click_widget("Cancel")
        session.move_to(900, 700)
        session.wait_loads()
        after = session.screenshot("scene-open-cancelled")

        fills = [shot.count(is_progress_fill, progress_bar) for shot in shots]
        self.assertGreater(fills[0], 0, "the progress bar shows")
        self.assertLess(fills[0], fills[-1], f"the bar grows while the window draws: {fills}")
        self.assertLess(frames[0], frames[-1], "the window kept drawing while the scene opened")
        x0, y0, x1, y1 = SCENE_AREA
        changed = sum(1 for y in range(y0, y1, 4) for x in range(x0, x1, 4)
                      if before.pixel(x, y) != after.pixel(x, y))
        self.assertEqual(0, changed, "the scene before the opening is not as it was")
        errors = session.stderr()
        self.assertRegex(errors, r"Cancelled opening \S*slow\.json\n")
        self.assertNotIn("Opened the scene", errors)
        # Still the unsaved scene it was: closing asks about it.
        session.request_close()
        self.assertEqual(0, session.click_widget_to_exit("question/Don't Save"))
