#pragma once

#include <glm/glm.hpp>

// One corner of what the overlay draws over the scene (the handles, the axis indicator):
// a position in whatever space the caller's matrix takes and a colour with its opacity.
// Data only, so the scene can build the shapes without any GL.
struct OverlayVertex {
    glm::vec3 position;
    glm::vec4 colour;
};
