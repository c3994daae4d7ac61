/*
 * Builds an object's rotation from single-axis turns given in degrees.
 */
#include "scene/transform.h"

#include <glm/gtc/matrix_transform.hpp>

#include "formats/editor_constants.h"

glm::mat4 turnAbout(float degrees, const glm::vec3& axis) {
    return glm::rotate(glm::mat4(1.0f), degrees * kViewPi / 180.0f, axis);
}

// With 90 about x and z, the x axis goes to y, then z.
glm::mat4 rotationMatrix(const glm::vec3& rotation_degrees) {
    return turnAbout(rotation_degrees.x, glm::vec3(1.0f, 0.0f, 0.0f)) *
           turnAbout(rotation_degrees.y, glm::vec3(0.0f, 1.0f, 0.0f)) *
           turnAbout(rotation_degrees.z, glm::vec3(0.0f, 0.0f, 1.0f));
}
