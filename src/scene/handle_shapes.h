#pragma once

#include <array>
#include <vector>

#include <glm/glm.hpp>

#include "gl/overlay_vertex.h"
#include "scene/handles.h"

// The handle and the axis indicator as triangles for the overlay to draw: the same
// places the arithmetic of scene/handles.h grabs, so what is drawn is what is hit.

// What to draw for mode's handle: triangles in the world the camera sees, each part in
// its axis's colour, highlighted (yellow) when it is the one given. Drawn over the scene
// with the depth buffer cleared, so the handle's own parts hide each other as they should.
std::vector<OverlayVertex> handleTriangles(const HandleFrame& frame, HandleMode mode,
                                           HandlePart highlighted = HandlePart::None);

// The colour of an axis's parts (0 x red, 1 y green, 2 z blue) and of a highlighted one.
glm::vec4 axisColour(int axis);
glm::vec4 highlightColour();

// The small axis indicator for a corner of the view: three arrows from its centre along
// the scene's axes turned by the orbit, x right, y up and z towards the eye within
// [-1, 1], for a square corner of size_pixels.
std::vector<OverlayVertex> axisIndicatorTriangles(const glm::vec3& scene_rotation, float size_pixels);
// Where each arrow of the indicator ends, in the same [-1, 1] square: for its letters.
std::array<glm::vec2, 3> axisIndicatorTips(const glm::vec3& scene_rotation);
