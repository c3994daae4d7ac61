#include "gl/mesh.h"

#include "formats/obj_parser.h"

#include <algorithm>
#include <vector>

namespace {

GLsizeiptr byteSize(const std::vector<float>& values) { return static_cast<GLsizeiptr>(values.size() * sizeof(float)); }

// Fills buffer with one tightly packed float attribute and enables it at location.
void uploadAttribute(GLuint buffer, GLuint location, GLint components, const std::vector<float>& values) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, byteSize(values), values.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0, nullptr);
}

// Points location at buffer as uploadAttribute does; the buffer's storage comes later.
void pointAttributeAt(GLuint buffer, GLuint location, GLint components) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0, nullptr);
}

// Fills buffer with values, by name, and frees values: the GL has its own copy now.
template <typename T>
void uploadAndFree(GLuint buffer, std::vector<T>& values) {
    glNamedBufferData(buffer, static_cast<GLsizeiptr>(values.size() * sizeof(T)), values.data(), GL_STATIC_DRAW);
    std::vector<T>().swap(values);
}

} // namespace

MeshUpload::MeshUpload(const ObjGeometry& geometry, std::size_t index_piece_bytes) {
    glGenVertexArrays(1, &mesh_.vao);
    glBindVertexArray(mesh_.vao);
    glGenBuffers(3, mesh_.vbo);
    glGenBuffers(1, &mesh_.ebo);
    const auto add_attribute = [this](GLuint buffer, GLuint location, GLint components,
                                      const std::vector<float>& values) {
        pointAttributeAt(buffer, location, components);
        parts_.push_back(Part{buffer, values.data(), values.size() * sizeof(float)});
    };
    add_attribute(mesh_.vbo[0], 0, 3, geometry.positions);
    if (!geometry.texcoords.empty()) {
        add_attribute(mesh_.vbo[1], 1, 2, geometry.texcoords);
        mesh_.texcoordsEnabled = true;
    }
    if (!geometry.normals.empty()) {
        add_attribute(mesh_.vbo[2], 2, 3, geometry.normals);
        mesh_.normalsEnabled = true;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh_.ebo);
    glBindVertexArray(0);
    addIndexPieces(geometry.indices, index_piece_bytes);
}

void MeshUpload::addIndexPieces(const std::vector<std::uint32_t>& indices, std::size_t piece_bytes) {
    const std::size_t piece = std::max<std::size_t>(1, piece_bytes / (3 * sizeof(GLuint))) * 3;
    mesh_.indexCount = static_cast<GLuint>(indices.size());
    for (std::size_t first = 0; first == 0 || first < indices.size(); first += piece) {
        const std::size_t count = std::min(piece, indices.size() - first);
        GLuint buffer = mesh_.ebo;
        if (first > 0) {
            glCreateBuffers(1, &buffer);
            mesh_.moreEbos.push_back(buffer);
            mesh_.moreIndexCounts.push_back(static_cast<GLuint>(count));
        }
        parts_.push_back(Part{buffer, indices.data() + first, count * sizeof(GLuint)});
    }
}

bool MeshUpload::step(std::size_t max_bytes) {
    std::size_t uploaded = 0;
    while (part_ < parts_.size()) {
        const Part& part = parts_[part_];
        if (part.bytes > 0 && uploaded > 0 && uploaded + part.bytes > max_bytes) break;
        // A buffer goes in whole, storage and data in one call: making the storage, not
        // the copy, is what costs, so a buffer cannot usefully be filled over frames; a
        // big index list is made of several buffers instead.
        // By name, so no binding of the frame's drawing is touched.
        glNamedBufferData(part.buffer, static_cast<GLsizeiptr>(part.bytes), part.data, GL_STATIC_DRAW);
        uploaded += part.bytes;
        ++part_;
    }
    return part_ == parts_.size();
}

void Mesh::draw() const {
    glBindVertexArray(vao);
    if (moreEbos.empty()) {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, nullptr);
        return;
    }
    GLuint first_count = indexCount;
    for (const GLuint count : moreIndexCounts) first_count -= count;
    glVertexArrayElementBuffer(vao, ebo);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(first_count), GL_UNSIGNED_INT, nullptr);
    for (std::size_t i = 0; i < moreEbos.size(); ++i) {
        glVertexArrayElementBuffer(vao, moreEbos[i]);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(moreIndexCounts[i]), GL_UNSIGNED_INT, nullptr);
    }
}

void Mesh::release() {
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(3, vbo);
    glDeleteBuffers(1, &ebo);
    if (!moreEbos.empty()) glDeleteBuffers(static_cast<GLsizei>(moreEbos.size()), moreEbos.data());
}

// Geometry that is empty still gets its vertex array and buffers, so the result can be
// stored and drawn like any other mesh: it draws nothing.
Mesh loadObjMesh(const std::string& path) { return uploadObjMesh(parseObjFile(path)); }

Mesh uploadObjMesh(ObjGeometry&& geometry) {
    Mesh ret;
    glGenVertexArrays(1, &ret.vao);
    glBindVertexArray(ret.vao);
    glGenBuffers(3, ret.vbo);
    glGenBuffers(1, &ret.ebo);
    pointAttributeAt(ret.vbo[0], 0, 3);
    if (!geometry.texcoords.empty()) {
        pointAttributeAt(ret.vbo[1], 1, 2);
        ret.texcoordsEnabled = true;
    }
    if (!geometry.normals.empty()) {
        pointAttributeAt(ret.vbo[2], 2, 3);
        ret.normalsEnabled = true;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ret.ebo);
    ret.indexCount = static_cast<GLuint>(geometry.indices.size());
    glBindVertexArray(0);

    // The software GL keeps its copy of a buffer in this process's memory: each array
    // is freed as soon as the GL has it, so no more than one of them is ever held twice.
    // The index list, the largest, goes first, so the GL's later copies can take the
    // memory it leaves.
    uploadAndFree(ret.ebo, geometry.indices);
    uploadAndFree(ret.vbo[0], geometry.positions);
    if (ret.texcoordsEnabled) uploadAndFree(ret.vbo[1], geometry.texcoords);
    if (ret.normalsEnabled) uploadAndFree(ret.vbo[2], geometry.normals);
    return ret;
}

Mesh uploadObjMesh(const ObjGeometry& geometry) {
    Mesh ret;
    glGenVertexArrays(1, &ret.vao);
    glBindVertexArray(ret.vao);
    glGenBuffers(3, ret.vbo);
    glGenBuffers(1, &ret.ebo);

    uploadAttribute(ret.vbo[0], 0, 3, geometry.positions);
    if (!geometry.texcoords.empty()) {
        uploadAttribute(ret.vbo[1], 1, 2, geometry.texcoords);
        ret.texcoordsEnabled = true;
    }
    if (!geometry.normals.empty()) {
        uploadAttribute(ret.vbo[2], 2, 3, geometry.normals);
        ret.normalsEnabled = true;
    }

    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ret.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(geometry.indices.size() * sizeof(GLuint)),
                 geometry.indices.data(), GL_STATIC_DRAW);
    ret.indexCount = static_cast<GLuint>(geometry.indices.size());

    glBindVertexArray(0);
    return ret;
}
