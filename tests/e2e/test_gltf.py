"""glTF in and out: a glTF model loads as one object per mesh node, and a scene exported with "Export glTF..." is one .glb file that another
reader (assimp) finds the same objects, meshes and triangles in, written only after
asking when it would replace a file."""

import json
import os
import re
import struct
import subprocess
import time
import unittest

import test_gui as layout
from harness import EditorTestCase
from test_materials import LOWER, TWO_MATERIALS_MTL, TWO_MATERIALS_OBJ, UPPER, bluish, jpeg, reddish


def assimp_counts(path):
    """The node, mesh and face counts `assimp info` (assimp-utils) gives for the file."""
    output = subprocess.run(["assimp", "info", path], capture_output=True, text=True, timeout=60).stdout
    counts = {}
    for name in ("Nodes", "Meshes", "Faces"):
        found = re.search(rf"^{name}:\s+(\d+)", output, re.MULTILINE)
        counts[name] = int(found.group(1)) if found else None
    return counts, output


def two_node_gltf():
    """A .gltf with its .bin beside it: two nodes, "upper" and "lower", each a square of
    its own material placed by its node's translation, and a primitive of lines, which
    the editor skips."""
    positions = [0, 0, 0, 1.2, 0, 0, 1.2, 1.2, 0, 0, 1.2, 0]
    indices = [0, 1, 2, 0, 2, 3]
    data = struct.pack("<12f", *positions) + struct.pack("<6H", *indices)
    gltf = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0, 1]}],
        "nodes": [{"name": "upper", "mesh": 0, "translation": [0.3, 0.3, 0]},
                  {"name": "lower", "mesh": 1, "translation": [0.3, -1.5, 0]}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0},
                                   {"attributes": {"POSITION": 0}, "indices": 1, "mode": 1}]},
                   {"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 1}]}],
        "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}},
                      {"pbrMetallicRoughness": {"baseColorFactor": [0, 0, 1, 1]}}],
        "buffers": [{"uri": "squares.bin", "byteLength": len(data)}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48},
                        {"buffer": 0, "byteOffset": 48, "byteLength": 12}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3",
                       "min": [0, 0, 0], "max": [1.2, 1.2, 0]},
                      {"bufferView": 1, "componentType": 5123, "count": 6, "type": "SCALAR"}],
    }
    return json.dumps(gltf).encode(), data


class GltfImportTest(EditorTestCase):
    def test_a_gltf_model_loads_as_one_object_per_mesh_node(self):
        text, data = two_node_gltf()
        session = self.start(extra_files={"models/squares.gltf": text, "models/squares.bin": data})
        session.click_widget("Load obj")
        layout.type_file_name(session, "models/squares.gltf")
        session.wait_loads()
        # The first model in an empty scene arrives framed beside the panel, as an OBJ
        # model does: in the start view the two squares stand under 300 px tall.
        session.move_to(750, 700)
        session.key("Escape")
        box = layout.scene_box(session.screenshot("gltf-arrived"))
        self.assertIsNotNone(box, "the model is in view on arrival")
        self.assertGreater(box[0], session.widget("panel")[2], "framed beside the panel")
        self.assertGreater(box[3] - box[1], 450, f"framed to fill much of the view: {box}")
        # The points below are of the start view.
        session.click_widget("Reset view")
        shot = session.screenshot("gltf-imported")
        self.assertTrue(reddish(shot.pixel(*UPPER)), f"the upper node's red square: {shot.pixel(*UPPER)}")
        self.assertTrue(bluish(shot.pixel(*LOWER)), f"the lower node's blue square: {shot.pixel(*LOWER)}")
        widgets = session.widgets()
        self.assertIn("object/0/name", widgets)
        self.assertIn("object/1/name", widgets)
        self.assertNotIn("object/2/name", widgets)
        errors = session.stderr()
        self.assertIn("Loaded models/squares.gltf: 2 objects, 4 triangles", errors)
        self.assertIn("1 of 3 primitives skipped", errors)
        # A scene file names each object's mesh of the model: saved and opened again, both
        # squares are back.
        session.click_widget("Save scene as...")
        layout.type_file_name(session, "squares-scene")
        session.wait_frames()
        with open(os.path.join(session.cwd, "squares-scene.json")) as saved:
            self.assertIn('"gltfMesh": 1', saved.read())
        # One step: one undo takes both objects away.
        session.click_widget("Undo")
        self.assertNotIn("object/0/name", session.widgets())
        self.finish(session)

        # A scene written by hand that names the model without saying which mesh shows its
        # first.
        with open(os.path.join(session.cwd, "squares-scene.json")) as saved:
            by_hand = json.load(saved)
        del by_hand["objects"][1]
        by_hand["objects"][0].pop("gltfMesh")
        with open(os.path.join(session.cwd, "by-hand.json"), "w") as out:
            json.dump(by_hand, out)

        again = self.start(cwd=session.cwd, args=["squares-scene.json"])
        reopened = again.screenshot("gltf-scene-reopened")
        self.assertTrue(reddish(reopened.pixel(*UPPER)), f"the upper node's square again: {reopened.pixel(*UPPER)}")
        self.assertTrue(bluish(reopened.pixel(*LOWER)), f"the lower node's square again: {reopened.pixel(*LOWER)}")
        self.assertIn("squares-scene.json: 2 objects", again.stderr())
        self.finish(again)

        by_hand_session = self.start(cwd=session.cwd, args=["by-hand.json"])
        shown = by_hand_session.screenshot("gltf-scene-by-hand")
        self.assertTrue(reddish(shown.pixel(*UPPER)), f"the model's first mesh: {shown.pixel(*UPPER)}")
        self.assertIn("by-hand.json: 1 object", by_hand_session.stderr())
        self.finish(by_hand_session)


class GltfExportTest(EditorTestCase):
    def export_as(self, session, name):
        session.click_widget("Export glTF...")
        layout.type_file_name(session, name)
        session.wait_frames()

    def test_an_exported_scene_reads_in_another_tool_with_its_nodes_meshes_and_triangles(self):
        session = self.start(extra_files={"models/two.obj": TWO_MATERIALS_OBJ, "models/two.mtl": TWO_MATERIALS_MTL,
                                          "models/textures/leaf.jpg": jpeg("#10e010")},
                             args=["models/two.obj"])
        layout.add_primitive(session, "cube", times=2)
        self.export_as(session, "out")
        path = os.path.join(session.cwd, "out.glb")
        self.assertTrue(os.path.isfile(path), session.stderr())
        self.assertIn("Exported the scene to", session.stderr())
        counts, output = assimp_counts(path)
        # assimp adds a root node above the three objects' and counts a mesh per glTF
        # primitive: the model's two materials, and the one cube both cubes share.
        self.assertEqual({"Nodes": 4, "Meshes": 3, "Faces": 4 + 12}, counts, output)
        for name in ("two.obj (mesh 1, 2)", "cube.obj (mesh 0)"):
            self.assertIn(name, output)

        # Again to the same name: asked first, and "Cancel" leaves the file as it was.
        written = os.stat(path).st_mtime_ns
        time.sleep(0.05)
        self.export_as(session, "out.glb")
        session.click_widget("question/Cancel")
        self.assertEqual(written, os.stat(path).st_mtime_ns, "the file is not replaced")
        self.assertEqual(0, sum(1 for name in os.listdir(session.cwd) if name.startswith("out.glb.")),
                         "no temporary file is left")
        self.finish(session)

    def test_a_name_of_another_kind_is_refused(self):
        session = self.start(args=[])
        layout.add_primitive(session, "cube")
        self.export_as(session, "scene.json")
        self.assertIn("Could not export the scene to", session.stderr())
        self.assertFalse(os.path.exists(os.path.join(session.cwd, "scene.json")))
        self.finish(session)


if __name__ == "__main__":
    unittest.main()
