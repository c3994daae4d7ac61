#pragma once

#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>

// What an object's values may be so that a scene file holds them: every number finite as
// a float, and colours from 0 to 1. An edit that goes past that (a typed "1e39", a colour
// channel typed as 999) keeps what was there before, or the nearest colour, so the editor
// never holds a scene it could not save and open again.

// value, with each component that is not finite put back to the one in before.
inline glm::vec3 finiteOr(const glm::vec3& value, const glm::vec3& before) {
    glm::vec3 kept = value;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(kept[i])) kept[i] = before[i];
    }
    return kept;
}

// finiteOr, then each component brought into 0 to 1.
inline glm::vec3 colourOr(const glm::vec3& value, const glm::vec3& before) {
    glm::vec3 kept = finiteOr(value, before);
    for (int i = 0; i < 3; ++i) kept[i] = std::clamp(kept[i], 0.0f, 1.0f);
    return kept;
}
