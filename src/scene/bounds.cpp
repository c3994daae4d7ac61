#include "scene/bounds.h"

void Bounds::add(const glm::vec3& point) {
    if (empty()) {
        min = max = point;
        return;
    }
    min = glm::min(min, point);
    max = glm::max(max, point);
}

void Bounds::add(const Bounds& other) {
    if (other.empty()) return;
    add(other.min);
    add(other.max);
}

Bounds boundsOfPositions(const std::vector<float>& positions) {
    Bounds bounds;
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3)
        bounds.add(glm::vec3(positions[i], positions[i + 1], positions[i + 2]));
    return bounds;
}
