#include "app/mesh_bounds.h"

#include <vector>

#include <glad/gl.h>

#include "app/frame.h"
#include "scene/scene.h"

namespace {

Bounds readPositionBounds(GLuint position_buffer) {
    GLint size = 0;
    glGetNamedBufferParameteriv(position_buffer, GL_BUFFER_SIZE, &size);
    std::vector<float> values(static_cast<std::size_t>(size > 0 ? size : 0) / sizeof(float));
    if (!values.empty()) glGetNamedBufferSubData(position_buffer, 0, size, values.data());
    Bounds bounds;
    for (std::size_t i = 0; i + 2 < values.size(); i += 3) bounds.add(glm::vec3(values[i], values[i + 1], values[i + 2]));
    return bounds;
}

} // namespace

Bounds meshBounds(const Mesh& mesh) {
    // Read on each fit rather than kept: a fit is one click, and a kept box could outlive
    // its buffer's name.
    if (mesh.indexCount == 0 || mesh.vbo[0] == 0) return Bounds{};
    return readPositionBounds(mesh.vbo[0]);
}

Bounds sceneBounds() {
    Bounds all;
    for (int i = 0; i < objectCount; ++i) {
        const SceneObject& object = objects[i];
        if (object.meshId < 1 || object.meshId > meshCount) continue;
        all.add(transformedBounds(meshBounds(meshes[object.meshId - 1]), modelMatrix(object, glm::vec3(0.0f))));
    }
    return all;
}

void fitViewToObjects(float aspect) {
    const std::optional<CameraFit> fit = fitCamera(sceneBounds(), sceneRotation, fov, aspect);
    if (!fit) return;
    lookAtPoint = fit->target;
    cameraDistance = fit->distance;
}
