#include "gpu/mesh.h"

#include <vector>


namespace {

GLsizeiptr byteSize(const std::vector<float>& values) {
    return static_cast<GLsizeiptr>(values.size() * sizeof(float));
}

// Fills buffer with one tightly packed float attribute and enables it at location.
void uploadAttribute(GLuint buffer, GLuint location, GLint components, const std::vector<float>& values) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, byteSize(values), values.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0, nullptr);
}

} // namespace

void Mesh::draw() const {
    glBindVertexArray(vao);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, nullptr);
}

void Mesh::release() {
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(3, vbo);
    glDeleteBuffers(1, &ebo);
}

// Geometry that is empty still gets its vertex array and buffers, so the result can be
// stored and drawn like any other mesh: it draws nothing.
Mesh uploadMesh(ObjGeometry geometry) {
    Mesh ret;
    glGenVertexArrays(1, &ret.vao);
    glBindVertexArray(ret.vao);
    glGenBuffers(3, ret.vbo);
    glGenBuffers(1, &ret.ebo);

    uploadAttribute(ret.vbo[0], 0, 3, geometry.positions);
    geometry.positions = {};
    if (!geometry.texcoords.empty()) {
        uploadAttribute(ret.vbo[1], 1, 2, geometry.texcoords);
        ret.texcoordsEnabled = true;
        geometry.texcoords = {};
    }
    if (!geometry.normals.empty()) {
        uploadAttribute(ret.vbo[2], 2, 3, geometry.normals);
        ret.normalsEnabled = true;
        geometry.normals = {};
    }

    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ret.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(geometry.indices.size() * sizeof(GLuint)),
                 geometry.indices.data(), GL_STATIC_DRAW);
    ret.indexCount = static_cast<GLuint>(geometry.indices.size());

    glBindVertexArray(0);
    return ret;
}

Mesh loadObjMesh(const std::string& path) { return uploadMesh(parseObjFile(path)); }
