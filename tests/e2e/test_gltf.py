"""glTF in and out: a scene exported with "Export glTF..." is one .glb file that another
reader (assimp) finds the same objects, meshes and triangles in, written only after
asking when it would replace a file."""

import os
import re
import subprocess
import time
import unittest

import test_gui as layout
from harness import EditorTestCase
from test_materials import TWO_MATERIALS_MTL, TWO_MATERIALS_OBJ, jpeg


def assimp_counts(path):
    """The node, mesh and face counts `assimp info` (assimp-utils) gives for the file."""
    output = subprocess.run(["assimp", "info", path], capture_output=True, text=True, timeout=60).stdout
    counts = {}
    for name in ("Nodes", "Meshes", "Faces"):
        found = re.search(rf"^{name}:\s+(\d+)", output, re.MULTILINE)
        counts[name] = int(found.group(1)) if found else None
    return counts, output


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
