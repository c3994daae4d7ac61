#include "gpu/mesh.h"

void Mesh::draw() const {
    glBindVertexArray(vao);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, nullptr);
}

void Mesh::release() {
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(3, vbo);
    glDeleteBuffers(1, &ebo);
}

// Not built yet: the OBJ parser and upload come with the GPU-resources work. Until then
// every path yields the empty value.
Mesh loadObjMesh(const std::string&) {
    Mesh ret{};
    return ret;
}
