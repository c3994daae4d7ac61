"""What the user puts in the scene is what is drawn: each shape is recognisably itself, each
object shows its own texture, and a file that cannot be loaded adds nothing."""

import unittest

import test_gui as layout
from harness import EditorTestCase, is_background

CENTRE = (500, 400)  # the origin on the screen at the start's view
# Right of the panel, which hides the left half of an object at the origin.
RIGHT_OF_PANEL = (500, 0, 1000, 800)


def not_background(rgb):
    return not is_background(rgb)



class Silhouette:
    """The right half of the object drawn at the origin, measured from a screenshot."""

    def __init__(self, shot):
        self.shot = shot
        self.box = shot.bounding_box(not_background, RIGHT_OF_PANEL)
        if self.box is None:
            raise AssertionError("nothing is drawn right of the panel")
        self.half_width = self.box[2] - CENTRE[0]
        self.height = self.box[3] - self.box[1]

    def width_at(self, fraction):
        """Half-width of the row `fraction` of the way down the silhouette."""
        y = self.box[1] + int(fraction * self.height)
        xs = [x for x in range(CENTRE[0], self.box[2]) if not_background(self.shot.pixel(x, y))]
        return (max(xs) + 1 - CENTRE[0]) if xs else 0

    def shades_across_the_middle(self):
        y = (self.box[1] + self.box[3]) // 2
        return len({self.shot.pixel(x, y) for x in range(CENTRE[0] + 5, self.box[2] - 5)})


class SceneContentTest(EditorTestCase):
    def choose_file(self, session, button, name):
        """Opens the dialog with the button (a widget's name), types the name of a file
        in the working directory and confirms it with Enter."""
        session.click_widget(button)
        layout.type_file_name(session, name)
        session.wait_loads()

    def test_each_primitive_is_drawn_as_its_own_shape(self):
        # Each shape alone, seen from the start's camera, then (the torus) tilted.
        for shape in ("sphere", "cube", "cylinder", "torus", "cone"):
            with self.subTest(shape=shape):
                session = self.start()
                layout.add_primitive(session, shape)
                seen = Silhouette(session.screenshot(f"shape-{shape}"))
                getattr(self, f"check_{shape}")(session, seen)
                self.finish(session)

    def check_sphere(self, session, seen):
        self.assertAlmostEqual(2.0, seen.height / seen.half_width, delta=0.15, msg="as high as wide")
        self.assertLess(seen.width_at(0.15) / seen.half_width, 0.8, "round: narrower near the top")
        self.assertGreater(seen.shades_across_the_middle(), 20, "smoothly lit")

    def check_cube(self, session, seen):
        self.assertAlmostEqual(2.0, seen.height / seen.half_width, delta=0.15, msg="a square face")
        self.assertGreater(seen.width_at(0.1) / seen.half_width, 0.95, "straight sides")
        self.assertLessEqual(seen.shades_across_the_middle(), 2, "one flat face towards the camera")

    def check_cylinder(self, session, seen):
        # As high as wide; its rims, seen from the side in perspective, add a little height.
        self.assertTrue(1.8 < seen.height / seen.half_width < 2.6, seen.height / seen.half_width)
        self.assertGreater(seen.width_at(0.1) / seen.half_width, 0.95, "straight sides")
        self.assertGreater(seen.shades_across_the_middle(), 10, "a curved side")

    def check_cone(self, session, seen):
        self.assertGreater(seen.height / seen.half_width, 1.7, "as high as its base is wide")
        self.assertLess(seen.width_at(0.2), 0.5 * seen.width_at(0.8), "narrow at the top, wide at the base")

    def check_torus(self, session, seen):
        self.assertLess(seen.height / seen.half_width, 0.7, "a flat ring seen edge-on")
        session.click_widget("grid")  # its axes cross where the hole shows once tilted
        session.middle_drag(750, 750, 750, 150)  # tilts the scene by 60 degrees
        tilted = session.screenshot("shape-torus-tilted")
        self.assertTrue(is_background(tilted.pixel(*CENTRE)), "the hole shows at the centre")
        ring = Silhouette(tilted)
        self.assertGreater(ring.height / ring.half_width, 1.0, "the ring shows its width once tilted")
        self.assertTrue(not_background(tilted.pixel(CENTRE[0] + ring.half_width * 3 // 4, CENTRE[1])),
                        "the ring itself is drawn around the hole")

    def test_two_objects_show_their_own_textures(self):
        session = self.start(extra_files={
            "red.png": layout.solid_png("#ff2020"), "blue.png": layout.solid_png("#2040ff")},
            config_files={"imgui.ini": layout.TALL_PANEL})
        layout.add_primitive(session, "sphere", times=2)
        # The first sphere moves three units right; the second stays at the origin.
        layout.type_into(session, "object/0/Trans/x", "3")
        self.choose_file(session, "object/0/Load Texture", "red.png")
        layout.select_object(session, 1)
        self.choose_file(session, "object/1/Load Texture", "blue.png")
        session.move_to(750, 700)
        session.key("Escape")  # neither outlined
        shot = session.screenshot("two-textures")
        red, green, blue = shot.pixel(772, 400)
        self.assertGreater(red, max(green, blue) + 60, f"the moved sphere is red: {(red, green, blue)}")
        red, green, blue = shot.pixel(540, 400)
        self.assertGreater(blue, max(red, green) + 60, f"the sphere at the origin is blue: {(red, green, blue)}")
        self.finish(session)

    def test_a_file_that_cannot_be_loaded_adds_no_object(self):
        session = self.start(extra_files={"empty.obj": b""})
        # The object list: everything of the panel below its top rows.
        object_list = layout.object_list_area(session)
        before = session.screenshot("failed-load-before")
        self.choose_file(session, "Load obj", "empty.obj")
        after = session.screenshot("failed-load-after")
        self.assertLess(layout.changed_fraction(before, after, object_list), 0.001, "the object list stays empty")
        self.assertLess(layout.changed_fraction(before, after, layout.SCENE_AREA), 0.001, "nothing is drawn")
        self.assertIn("Could not load the mesh", session.stderr())
        self.finish(session)


if __name__ == "__main__":
    unittest.main()
