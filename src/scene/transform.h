#pragma once

#include <glm/glm.hpp>

// Where one object stands in the scene, apart from what it looks like: what the panel's
// fields and the view's handles edit.
struct ObjectTransform {
    glm::vec3 translation = glm::vec3(0.0f);
    glm::vec3 rotation = glm::vec3(0.0f); // degrees about x, y, z
    glm::vec3 scale = glm::vec3(1.0f);
};

// A turn by degrees about axis, with the editor's own pi (kViewPi), so saved scenes look
// as they always have.
glm::mat4 turnAbout(float degrees, const glm::vec3& axis);

// Turn about z, then y, then x: rotation as an object's matrix applies it.
glm::mat4 rotationMatrix(const glm::vec3& rotation_degrees);
