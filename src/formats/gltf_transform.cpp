#include "formats/gltf_transform.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "formats/editor_constants.h"

namespace {

double degrees(double radians) { return radians * 180.0 / kPi; }
double radians(double degrees) { return degrees * kPi / 180.0; }

// Columns closer to right angles than this (the cosine between them) are no shear.
constexpr double kShearTolerance = 1e-5;

// Any unit vector at right angles to v.
glm::dvec3 perpendicularTo(const glm::dvec3& v) {
    const glm::dvec3 other = std::abs(v.x) < 0.9 ? glm::dvec3(1, 0, 0) : glm::dvec3(0, 1, 0);
    return glm::normalize(glm::cross(v, other));
}

glm::dvec3 unitOr0(const glm::dvec3& v, double length) { return length > 0 ? v / length : glm::dvec3(0); }

bool none(const glm::dvec3& v) { return glm::length(v) < 1e-12; }

// The rotation whose x axis is the matrix's first axis, whose y axis lies in the plane of
// the first two, and whose z axis follows. Missing axes (of length 0) are made up from
// those there are.
glm::dmat3 rotationOfAxes(const glm::dvec3 (&axes)[3], const double (&lengths)[3]) {
    glm::dvec3 x = unitOr0(axes[0], lengths[0]);
    glm::dvec3 y = unitOr0(axes[1], lengths[1]);
    const glm::dvec3 z = unitOr0(axes[2], lengths[2]);
    if (none(x)) {
        if (!none(y) && !none(z)) x = glm::cross(y, z);
        if (none(x)) x = !none(y) ? perpendicularTo(y) : !none(z) ? perpendicularTo(z) : glm::dvec3(1, 0, 0);
        x = glm::normalize(x);
    }
    y -= glm::dot(y, x) * x;
    if (none(y) && !none(z)) y = glm::cross(z, x);
    if (none(y)) y = perpendicularTo(x);
    y = glm::normalize(y);
    return glm::dmat3(x, y, glm::cross(x, y));
}

} // namespace

EditorTransform decomposeTransform(const glm::dmat4& matrix) {
    EditorTransform transform;
    transform.translation = glm::vec3(matrix[3]);
    const glm::dmat3 linear(matrix);
    glm::dvec3 axes[3] = {linear[0], linear[1], linear[2]};
    double lengths[3] = {glm::length(axes[0]), glm::length(axes[1]), glm::length(axes[2])};
    // A mirror goes into the x scale, so the rotation stays a rotation.
    const bool mirrored = glm::determinant(linear) < 0;
    if (mirrored) axes[0] = -axes[0];
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            if (lengths[i] > 0 && lengths[j] > 0 &&
                std::abs(glm::dot(axes[i], axes[j])) > kShearTolerance * lengths[i] * lengths[j])
                transform.sheared = true;
        }
    }
    const glm::dmat3 r = rotationOfAxes(axes, lengths);
    transform.scale = glm::vec3(mirrored ? -lengths[0] : lengths[0], lengths[1], lengths[2]);

    // R = Rx(a) Ry(b) Rz(c): row 0 is (cb cc, -cb sc, sb), column 2 is (sb, -sa cb, ca cb);
    // glm indexes [column][row].
    const double sin_b = std::clamp(r[2][0], -1.0, 1.0);
    const double b = std::asin(sin_b);
    double a = 0;
    double c = 0;
    if (std::abs(sin_b) < 1.0 - 1e-12) {
        a = std::atan2(-r[2][1], r[2][2]);
        c = std::atan2(-r[1][0], r[0][0]);
    } else {
        // Gimbal lock: with c = 0, column 1 is (0, ca, sa).
        a = std::atan2(r[1][2], r[1][1]);
    }
    transform.rotationDegrees =
        glm::vec3(static_cast<float>(degrees(a)), static_cast<float>(degrees(b)), static_cast<float>(degrees(c)));
    return transform;
}

glm::dmat4 composeTransform(const glm::dvec3& translation, const glm::dvec3& rotation_degrees,
                            const glm::dvec3& scale) {
    const glm::dmat4 identity(1.0);
    return glm::translate(identity, translation) * glm::mat4_cast(quaternionFromEulerDegrees(rotation_degrees)) *
           glm::scale(identity, scale);
}

glm::dquat quaternionFromEulerDegrees(const glm::dvec3& rotation_degrees) {
    return glm::normalize(glm::angleAxis(radians(rotation_degrees.x), glm::dvec3(1, 0, 0)) *
                          glm::angleAxis(radians(rotation_degrees.y), glm::dvec3(0, 1, 0)) *
                          glm::angleAxis(radians(rotation_degrees.z), glm::dvec3(0, 0, 1)));
}
