#include "gl/read_back.h"

#include <glad/gl.h>

std::vector<float> readMeshPositions(const Mesh& mesh) {
    // Read on each call rather than kept: a kept copy could outlive its buffer's name.
    if (mesh.indexCount == 0 || mesh.vbo[0] == 0) return {};
    GLint size = 0;
    glGetNamedBufferParameteriv(mesh.vbo[0], GL_BUFFER_SIZE, &size);
    std::vector<float> values(static_cast<std::size_t>(size > 0 ? size : 0) / sizeof(float));
    if (!values.empty()) glGetNamedBufferSubData(mesh.vbo[0], 0, size, values.data());
    return values;
}

std::vector<unsigned char> readBackBufferRgb(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // Rows of RGB are not a multiple of 4 bytes wide in general.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}
