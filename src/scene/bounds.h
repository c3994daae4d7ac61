#pragma once

#include <vector>

#include <glm/glm.hpp>

// An axis-aligned box; empty when min > max in any axis (no points yet).
struct Bounds {
    glm::vec3 min = glm::vec3(1.0f);
    glm::vec3 max = glm::vec3(-1.0f);

    bool empty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
    void add(const glm::vec3& point);
    void add(const Bounds& other);
    // Halves summed rather than the sum halved, so a box reaching past half the float
    // range still has a finite centre.
    glm::vec3 centre() const { return min * 0.5f + max * 0.5f; }
    bool operator==(const Bounds& other) const { return min == other.min && max == other.max; }
};

// The box around positions given as x, y, z triples; a trailing part triple is ignored.
Bounds boundsOfPositions(const std::vector<float>& positions);
