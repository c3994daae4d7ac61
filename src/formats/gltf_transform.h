#pragma once

// Between a glTF node's matrix and the editor's object transform: a translation, a
// rotation in degrees about x, y and z applied as R = Rx * Ry * Rz (the x turn last, as
// scene/view's modelMatrix builds it), and a scale along the object's own axes, so that
// M = T * Rx * Ry * Rz * S. No GL is involved.

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

struct EditorTransform {
    glm::vec3 translation{0.0f};
    glm::vec3 rotationDegrees{0.0f};
    glm::vec3 scale{1.0f};
    // The matrix held a shear (its axes were not at right angles), which T * R * S cannot
    // hold: the transform keeps each axis's length and the rotation of the first axis
    // and of the plane of the first two, and drops the shear.
    bool sheared = false;
};

// Splits a matrix whose last row is (0, 0, 0, 1) into the editor's transform. The
// scales are the lengths of the matrix's axes; a mirroring matrix (negative
// determinant) gets a negative x scale. The rotation is the rotation of the axes made
// perpendicular (Gram-Schmidt from x), read back as Euler angles in degrees, x and z in
// -180..180 and y in -90..90; where y is at +-90 (gimbal lock) the z angle is 0 and x
// takes the whole turn. A zero-length axis keeps a scale of 0 and the rotation is taken
// from the others.
EditorTransform decomposeTransform(const glm::dmat4& matrix);

// T * Rx * Ry * Rz * S, as the editor draws the object.
glm::dmat4 composeTransform(const glm::dvec3& translation, const glm::dvec3& rotation_degrees, const glm::dvec3& scale);

// The rotation Rx * Ry * Rz as a unit quaternion, as glTF nodes store rotations.
glm::dquat quaternionFromEulerDegrees(const glm::dvec3& rotation_degrees);
