"""The include checker the build runs, on small trees made for each case."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(__file__), "..", "..", "cmake", "check_includes.py")


def check(files):
    """Runs the checker on a tree of the given files ({path: text}); its exit code and words."""
    with tempfile.TemporaryDirectory() as src:
        for path, text in files.items():
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as out:
                out.write(text)
        run = subprocess.run([sys.executable, CHECKER, src], capture_output=True, text=True)
        return run.returncode, run.stderr


class CheckIncludes(unittest.TestCase):
    def test_includes_down_the_layers_pass(self):
        code, words = check({
            "formats/obj.h": "#include <vector>\n",
            "gl/mesh.h": '#include <glad/gl.h>\n#include "formats/obj.h"\n',
            "scene/scene.h": '#include "gl/mesh.h"\n',
            "app/ui/panel.cpp": '#include <imgui.h>\n#include "app/frame.h"\n#include "scene/scene.h"\n',
            "app/frame.h": '#include "filedialog/dialog.h"\n',
            "filedialog/dialog.h": "#include <imgui.h>\n",
        })
        self.assertEqual((code, words), (0, ""))

    def test_each_breach_is_named_with_its_line(self):
        cases = [
            ({"formats/png.cpp": '#include <string>\n#include <glad/gl.h>\n'}, "formats/png.cpp:2: formats may not include <glad/gl.h>"),
            ({"formats/png.cpp": '#include "gl/texture.h"\n'}, "formats may not include gl/texture.h"),
            ({"gl/mesh.cpp": '#include <GLFW/glfw3.h>\n'}, "gl may not include <GLFW/glfw3.h>"),
            ({"scene/scene.cpp": '#include "app/messages.h"\n'}, "scene may not include app/messages.h"),
            ({"scene/scene.h": '#include <imgui.h>\n'}, "scene may not include <imgui.h>"),
            ({"filedialog/list.cpp": '#include "scene/scene.h"\n'}, "filedialog may not include scene/scene.h"),
            ({"tools/x.cpp": ""}, "in no known layer"),
        ]
        for files, expected in cases:
            with self.subTest(expected=expected):
                code, words = check(files)
                self.assertEqual(code, 1)
                self.assertIn(expected, words)

    def test_units_that_include_each_other_directly_or_round_several_are_named(self):
        code, words = check({
            "app/a.h": '#include "app/b.h"\n',
            "app/b.cpp": '#include "app/c.h"\n',
            "app/c.h": "",
            "app/c.cpp": '#include "app/a.h"\n',
            "app/d.h": '#include "app/e.h"\n',
            "app/e.h": '#include "app/d.h"\n',
            "app/f.h": '#include "app/a.h"\n',
        })
        self.assertEqual(code, 1)
        self.assertIn("units that include each other: app/a <-> app/b <-> app/c", words)
        self.assertIn("units that include each other: app/d <-> app/e", words)
        self.assertNotIn("app/f", words)

    def test_a_source_including_its_own_header_is_no_loop(self):
        self.assertEqual(check({"gl/mesh.h": "", "gl/mesh.cpp": '#include "gl/mesh.h"\n'}), (0, ""))


if __name__ == "__main__":
    unittest.main()
