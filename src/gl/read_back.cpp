/*
 * Copies mesh buffers, texture pixels and the back buffer into memory the caller owns. The two
 * mesh readers share appendBuffer, which sizes its result by asking the GL how large the buffer
 * is, not from the mesh's counts. Nothing is kept between calls, so each call reads from the GL
 * again.
 */
#include "gl/read_back.h"

#include <algorithm>
#include <cstdlib>

#include <glad/gl.h>

namespace {

// The whole of a buffer, appended to values.
template <typename Value>
void appendBuffer(GLuint buffer, std::vector<Value>& values) {
    if (buffer == 0) return;
    GLint size = 0;
    glGetNamedBufferParameteriv(buffer, GL_BUFFER_SIZE, &size);
    // Counts whole values and drops leftover bytes: 38 bytes read as float give 9.
    const std::size_t count = static_cast<std::size_t>(size > 0 ? size : 0) / sizeof(Value);
    const std::size_t start = values.size();
    values.resize(start + count);
    if (count > 0)
        glGetNamedBufferSubData(buffer, 0, static_cast<GLsizeiptr>(count * sizeof(Value)), values.data() + start);
}

} // namespace

std::vector<float> readMeshPositions(const Mesh& mesh) {
    // Read on each call rather than kept: a kept copy could outlive its buffer's name.
    if (mesh.indexCount == 0 || mesh.vbo[0] == 0) return {};
    std::vector<float> values;
    appendBuffer(mesh.vbo[0], values);
    return values;
}

ObjGeometry readMeshGeometry(const Mesh& mesh) {
    ObjGeometry geometry;
    if (mesh.indexCount == 0 || mesh.vbo[0] == 0) return geometry;
    appendBuffer(mesh.vbo[0], geometry.positions);
    if (mesh.texcoordsEnabled) appendBuffer(mesh.vbo[1], geometry.texcoords);
    if (mesh.normalsEnabled) appendBuffer(mesh.vbo[2], geometry.normals);
    appendBuffer(mesh.ebo, geometry.indices);
    for (const GLuint piece : mesh.moreEbos) appendBuffer(piece, geometry.indices);
    // Cuts off indices beyond those the mesh uses; min keeps resize from padding with zeros. With
    // indexCount 9, 12 indices read become 9, while 6 stay 6.
    geometry.indices.resize(std::min<std::size_t>(geometry.indices.size(), mesh.indexCount));
    return geometry;
}

DecodedImage readTexturePixels(const Texture2D& texture) {
    DecodedImage image;
    if (!texture.valid()) return image;
    image.width = texture.width;
    image.height = texture.height;
    image.channels = 4;
    // Widening first keeps the product out of 32 bits, where 65536 x 65536 x 4 would wrap to 0.
    const std::size_t bytes = std::size_t{texture.width} * texture.height * 4;
    image.rgba.reset(static_cast<unsigned char*>(std::malloc(bytes)));
    // A failed allocation returns the size without pixels, so a set width does not prove there is
    // data.
    if (!image.rgba) return image;
    glGetTextureImage(texture.id, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(bytes), image.rgba.get());
    return image;
}

std::vector<unsigned char> readBackBufferRgb(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // Rows of RGB are not a multiple of 4 bytes wide in general.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL_BACK names a buffer of the default framebuffer, so that one must be bound for reading.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}
