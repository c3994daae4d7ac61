"""Nothing the user made is lost: closing, clearing and replacing a scene with unsaved
changes ask first, undo brings back what was cleared, a save never replaces a file
unasked, and objects of missing files survive a save."""

import glob
import json
import math
import os
import signal
import time
import unittest

from harness import EditorTestCase, is_background
from test_gui import SCENE_AREA, add_primitive, not_background, scene_box, select_object, type_file_name, type_into
from test_messages_and_loads import read_text, squeezed


def scene_json(objects, background=(0.0, 0.5, 0.5)):
    return json.dumps({
        "format": "scene-editor-scene", "version": 1, "background": list(background),
        "view": {"fov": 45.0, "orbit": {"yaw": 0.0, "pitch": 0.0},
                 "camera": {"target": [0.0, 0.0, 0.0], "distance": 10.0}},
        "objects": objects}, indent=2).encode()


def object_json(name, mesh, translation=(0.0, 0.0, 0.0), color=(1.0, 1.0, 1.0)):
    return {"name": name, "mesh": mesh, "texture": None, "color": list(color), "translation": list(translation),
            "rotation": [0.0, 0.0, 0.0], "scale": [1.0, 1.0, 1.0]}


class UnsavedChangesTest(EditorTestCase):
    def wait_for_question(self, session, button):
        session.widget("question/" + button)  # waits until the question is drawn

    def test_closing_with_unsaved_changes_asks_and_each_answer_does_what_it_says(self):
        session = self.start()
        add_primitive(session, "cube")
        session.request_close()
        self.wait_for_question(session, "Cancel")
        asked = session.screenshot("unsaved-close-asked")
        self.assertTrue(not_background(asked.pixel(500, 400)), "the question is shown over the scene")

        session.click_widget("question/Cancel")
        self.assertIsNone(session.process.poll(), "Cancel keeps the editor open")
        self.assertNotIn("question/Cancel", session.widgets())
        self.assertIsNotNone(scene_box(session.screenshot("unsaved-close-cancelled")), "with its cube")

        # Save, for an untitled scene, goes through the dialog; cancelling it keeps the
        # editor open too.
        session.request_close()
        session.click_widget("question/Save")
        session.click_widget("dialog/Cancel")
        self.assertIsNone(session.process.poll(), "a cancelled save keeps the editor open")
        self.assertFalse(os.path.exists(os.path.join(session.cwd, "scene.json")))

        session.request_close()
        session.click_widget("question/Save")
        type_file_name(session, "kept", confirm=False)
        self.assertEqual(0, session.click_widget_to_exit("dialog/Ok"))
        with open(os.path.join(session.cwd, "kept.json"), encoding="utf-8") as f:
            self.assertEqual(["builtin:cube"], [o["mesh"] for o in json.load(f)["objects"]])

        # "Don't Save" closes and writes nothing.
        again = self.start(extra_files={"kept.json": scene_json([object_json("c", "builtin:cube")])},
                           args=["kept.json"])
        add_primitive(again, "sphere")
        again.request_close()
        self.assertEqual(0, again.click_widget_to_exit("question/Don't Save"))
        with open(os.path.join(again.cwd, "kept.json"), encoding="utf-8") as f:
            self.assertEqual(1, len(json.load(f)["objects"]), "the file is as it was")

    def test_save_writes_a_scene_back_to_its_own_file(self):
        session = self.start(extra_files={"mine.json": scene_json([object_json("c", "builtin:cube")])},
                             args=["mine.json"])
        type_into(session, "object/0/Trans/x", "2")
        session.request_close()
        # Its own file: saved with no dialog and no question, and the editor closes.
        self.assertEqual(0, session.click_widget_to_exit("question/Save"))
        with open(os.path.join(session.cwd, "mine.json"), encoding="utf-8") as f:
            self.assertEqual([2.0, 0.0, 0.0], json.load(f)["objects"][0]["translation"])

    def test_ctrl_z_after_clear_brings_every_object_back(self):
        session = self.start(extra_files={"three.json": scene_json([
            object_json("left", "builtin:cube", (-2.0, 0.0, 0.0), (1.0, 0.2, 0.2)),
            object_json("middle", "builtin:sphere", (0.0, 0.0, 0.0), (0.2, 1.0, 0.2)),
            object_json("right", "builtin:cone", (2.5, 0.0, 0.0), (0.2, 0.2, 1.0))])}, args=["three.json"])
        before = session.screenshot("undo-before-clear")
        session.click_widget("Clear")  # opened and unchanged: nothing to ask
        cleared = session.screenshot("undo-cleared")
        self.assertIsNone(scene_box(cleared), "the scene is empty")
        session.move_to(750, 600)  # over the scene: no text field has the keyboard
        session.key("ctrl+z")
        back = session.screenshot("undo-after-clear")
        x0, y0, x1, y1 = SCENE_AREA
        changed = sum(1 for y in range(y0, y1, 2) for x in range(x0, x1, 2) if before.pixel(x, y) != back.pixel(x, y))
        self.assertEqual(0, changed, "every object is back as it was")
        self.assertEqual(3, sum(1 for key in session.widgets() if key.endswith("/name")), "three lines in the list")
        session.key("ctrl+y")
        self.assertIsNone(scene_box(session.screenshot("undo-redone")), "and Ctrl+Y clears it again")
        self.finish(session)

    def test_a_drag_or_a_typed_number_is_one_step(self):
        session = self.start()
        add_primitive(session, "cube")
        select_object(session, 0)
        # Below the handle's arrow along x, on the cube.
        spot = (540, 430)
        white = session.screenshot("steps-white").pixel(*spot)
        # A drag across the red channel over many frames: one step.
        x0, y0, x1, y1 = session.widget("object/0/color/r")
        session.move_to((x0 + x1) // 2, (y0 + y1) // 2)
        session.xdotool("mousedown", "1")
        session.wait_frames()
        for step in range(1, 16):
            session.move_to((x0 + x1) // 2 - 6 * step, (y0 + y1) // 2)
        session.xdotool("mouseup", "1")
        session.wait_frames()
        dragged = session.screenshot("steps-dragged").pixel(*spot)
        self.assertLess(dragged[0], white[0] - 30, f"the red channel went down: {white} -> {dragged}")
        line = session.widget("undo line")
        self.assertIn("Undo:recolourcube.obj", squeezed(read_text(session.screenshot("steps-dragged-line"),
                                                                  (line[0] - 2, line[1] - 2, line[2] + 2, line[3] + 2))))
        # A number typed digit by digit: one step too.
        type_into(session, "object/0/Trans/x", "12")
        self.assertTrue(is_background(session.screenshot("steps-typed").pixel(*spot)), "the cube left")
        session.move_to(750, 600)
        session.key("ctrl+z")  # the typed 12 at once, not the 1 typed on the way
        back = session.screenshot("steps-typed-undone")
        # Back at the origin, not one unit right (where the 1 typed first put it): its left
        # face shows left of x = 500.
        self.assertFalse(is_background(back.pixel(470, 400)), "back at the origin")
        self.assertEqual(dragged, back.pixel(*spot), "still dragged to its colour")
        session.key("ctrl+z")  # the whole drag
        self.assertEqual(white, session.screenshot("steps-drag-undone").pixel(*spot))
        self.finish(session)

    def test_save_image_never_replaces_a_model_and_asks_before_a_picture(self):
        model = b"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n" * 1000
        session = self.start(extra_files={"grid_big.obj": model, "shot.png": b"an older picture"})
        add_primitive(session, "torus")
        session.click_widget("Save image")
        type_file_name(session, "grid_big.obj")
        session.wait_frames()
        self.assertNotIn("question/Replace", session.widgets())
        self.assertIn("Could not save the image", session.stderr())
        self.assertIn("its name must end in .png", session.stderr())

        session.click_widget("Save image")
        type_file_name(session, "shot")  # gets .png: the picture there
        session.click_widget("question/Cancel")
        self.finish(session)
        with open(os.path.join(session.cwd, "grid_big.obj"), "rb") as f:
            self.assertEqual(model, f.read(), "the model is untouched, byte for byte")
        with open(os.path.join(session.cwd, "shot.png"), "rb") as f:
            self.assertEqual(b"an older picture", f.read())

    def test_a_scene_with_a_missing_mesh_is_saved_and_opened_again_with_the_object(self):
        original = scene_json([object_json("chair", "models/chair.obj", (1.5, 0.0, 0.0)),
                               object_json("ball", "builtin:sphere", (-1.5, 0.0, 0.0))])
        session = self.start(extra_files={"room.json": original}, args=["room.json"])
        self.assertIn("Could not load the mesh", session.stderr())
        self.assertIn("it does not exist", session.stderr())
        shot = session.screenshot("missing-mesh-marker")
        # The marker: a small cube in a warning colour where the chair stands.
        marker = shot.bounding_box(lambda rgb: rgb[0] > 150 and rgb[2] > 150 and rgb[1] < 80, SCENE_AREA)
        self.assertIsNotNone(marker, "a magenta marker is drawn")
        self.assertLess(marker[2] - marker[0], 80, "a small one")
        # 1.5 units right of the centre: 400 pixels span tan(22.5 degrees) * 10 units.
        self.assertAlmostEqual(500 + 1.5 * 400 / (10 * math.tan(math.radians(22.5))), (marker[0] + marker[2]) / 2,
                               delta=8)

        type_into(session, "object/1/Trans/y", "1")
        # Listed as missing; read once the list shows its first object again.
        session.scroll(*session.widget_centre("objects"), 10)
        listed = session.screenshot("missing-mesh-listed")
        x0, y0, x1, y1 = session.widget("object/0/name")
        self.assertIn("(missing)chair", squeezed(read_text(listed, (x0 - 2, y0 - 2, x1 + 2, y1 + 2))))
        session.move_to(750, 600)  # over the scene: no text field has the keyboard
        session.key("ctrl+s")
        self.finish(session)
        with open(os.path.join(session.cwd, "room.json"), encoding="utf-8") as f:
            saved = json.load(f)
        self.assertEqual(["models/chair.obj", "builtin:sphere"], [o["mesh"] for o in saved["objects"]])
        self.assertEqual([1.5, 0.0, 0.0], saved["objects"][0]["translation"], "the chair as it was")
        self.assertEqual([-1.5, 1.0, 0.0], saved["objects"][1]["translation"])

        # Once the file is back, the reopened scene shows the chair itself.
        pyramid = b"v -1 -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\n"
        with open(os.path.join(session.cwd, "room.json"), "rb") as f:
            kept = f.read()
        again = self.start(extra_files={"room.json": kept, "models/chair.obj": pyramid}, args=["room.json"])
        self.assertNotIn("Could not load", again.stderr())
        self.assertIn("Opened the scene room.json: 2 objects", again.stderr())
        self.assertTrue(not_background(again.screenshot("missing-mesh-back").pixel(635, 420)))
        self.finish(again)


def recovery_files(session):
    return sorted(glob.glob(os.path.join(session.state_dir, "scene-editor", "recovery-*.scene")))


class RecoveryTest(EditorTestCase):
    def wait_for_recovery_file(self, session, holds, timeout=45.0):
        """The editor's recovery file once the scene in it is one that holds accepts
        (written at most 30 s after a change, and 2 s after the last one)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            for path in recovery_files(session):
                with open(path, encoding="utf-8", errors="replace") as f:
                    header, _, scene = f.read().partition("\n")
                try:
                    if json.loads(header)["format"] == "scene-editor-recovery" and holds(json.loads(scene)):
                        return path
                except (ValueError, KeyError):
                    pass  # not written whole yet: the write is atomic, but the listing is not
            time.sleep(0.2)
        raise AssertionError(f"no recovery file held the scene looked for after {timeout} s")

    def test_a_killed_editor_is_offered_its_work_back_at_the_next_start(self):
        first = self.start()
        add_primitive(first, "cone")
        type_into(first, "object/0/Trans/x", "2")
        self.wait_for_recovery_file(first, lambda scene: scene["objects"][0]["translation"] == [2.0, 0.0, 0.0])
        first.move_to(900, 700)
        first.key("Escape")  # the cone alone, as the recovered scene shows it, with nothing selected
        before = first.screenshot("recovery-before-kill")
        os.kill(first.process.pid, signal.SIGKILL)
        first.process.wait()

        # The same user starts the editor again: the same state folder.
        second = self.start(extra_env={"XDG_STATE_HOME": first.state_dir, "XDG_CONFIG_HOME": first.config_dir})
        second.widget("question/Recover")
        asked = second.screenshot("recovery-offered")
        # The modal window dims what lies behind it: one colour, with nothing drawn.
        behind = asked.pixel(999, 799)
        self.assertEqual(0, asked.count(lambda rgb: rgb != behind, (700, 0, 1000, 800)),
                         "nothing is in the scene before the answer")
        second.click_widget("question/Recover")
        second.move_to(900, 700)
        after = second.screenshot("recovery-recovered")
        x0, y0, x1, y1 = SCENE_AREA
        changed = sum(1 for y in range(y0, y1, 2) for x in range(x0, x1, 2) if before.pixel(x, y) != after.pixel(x, y))
        self.assertEqual(0, changed, "the moved cone is back as it was")
        self.assertIn("Recovered the unsaved work of an untitled scene: 1 object", second.stderr())
        title = second.widget("scene name")
        self.assertIn("Untitled*", squeezed(read_text(after, (title[0] - 2, title[1] - 2, title[2] + 2, title[3] + 2))))
        # Both editors keep their files in the first one's state folder.
        self.assertEqual(1, len(recovery_files(first)), "kept in the new editor's own file; the old one is gone")

        # A clean exit, letting the work go, leaves no recovery file.
        self.finish(second)
        self.assertEqual([], recovery_files(first))

    def test_discard_lets_the_work_go_and_a_damaged_file_is_set_aside(self):
        first = self.start()
        add_primitive(first, "torus")
        self.wait_for_recovery_file(first, lambda scene: scene["objects"][0]["mesh"] == "builtin:torus")
        os.kill(first.process.pid, signal.SIGKILL)
        first.process.wait()
        folder = os.path.join(first.state_dir, "scene-editor")
        with open(os.path.join(folder, "recovery-1-2.scene"), "wb") as f:
            f.write(b"\x00\xff not a recovery file")

        second = self.start(extra_env={"XDG_STATE_HOME": first.state_dir})
        self.assertIn("Ignored the recovery file " + os.path.join(folder, "recovery-1-2.scene"), second.stderr())
        second.click_widget("question/Discard")
        self.assertIsNone(scene_box(second.screenshot("recovery-discarded")), "nothing recovered")
        self.assertEqual([], recovery_files(first))
        self.assertTrue(os.path.exists(os.path.join(folder, "recovery-1-2.scene.damaged")))
        self.finish(second)


class RecentScenesTest(EditorTestCase):
    def test_open_recent_lists_the_last_scenes_and_takes_a_gone_one_off(self):
        scenes = {"first.json": scene_json([object_json("c", "builtin:cube")]),
                  "second.json": scene_json([object_json("s", "builtin:sphere", (2.0, 0.0, 0.0))])}
        session = self.start(extra_files=scenes, args=["first.json", "second.json"])
        session.click_widget("Save scene as...")
        type_file_name(session, "third")
        self.finish(session)
        with open(os.path.join(session.config_dir, "scene-editor", "recent-scenes.json"), encoding="utf-8") as f:
            listed = json.load(f)["scenes"]
        self.assertEqual([os.path.join(session.cwd, name) for name in ("third.json", "second.json", "first.json")],
                         listed, "newest first: opened, opened, saved")

        # The next start, with first.json gone meanwhile.
        os.remove(os.path.join(session.cwd, "first.json"))
        again = self.start(extra_env={"XDG_CONFIG_HOME": session.config_dir}, cwd=session.cwd)
        again.click_widget("Open recent")
        shot = again.screenshot("recent-listed")
        gone, kept = again.widget("recent/2"), again.widget("recent/1")

        def brightest(box):
            x0, y0, x1, y1 = box
            return max(sum(shot.pixel(x, y)) for y in range(y0, y1) for x in range(x0, x1))
        self.assertLess(brightest(gone), brightest(kept) - 100, "the gone one is greyed")
        again.click_widget("recent/2")
        self.assertIn("Removed " + os.path.join(session.cwd, "first.json") + " from the recent scenes: it does not exist",
                      again.stderr())
        again.click_widget("Open recent")
        self.assertNotIn("recent/2", again.widgets())
        again.click_widget("recent/1")  # second.json: its sphere two units right
        self.assertTrue(not_background(again.screenshot("recent-opened").pixel(693, 400)))
        self.assertIn("Opened the scene " + os.path.join(session.cwd, "second.json"), again.stderr())
        self.finish(again)


if __name__ == "__main__":
    unittest.main()
