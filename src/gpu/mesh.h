#pragma once

#include <cstddef>
#include <string>

#include <glad/gl.h>

struct ObjGeometry;

// GPU form of a triangulated OBJ file: a vertex array with separate, tightly packed
// buffers for positions (location 0), texture coordinates (1) and normals (2), and an
// index buffer of GL_UNSIGNED_INT triangles. A plain handle: copies share the GL objects,
// and nothing is deleted unless release() is called.
struct Mesh {
    GLuint vao;
    GLuint vbo[3];
    GLuint ebo;
    GLuint indexCount;
    bool texcoordsEnabled = false;
    bool normalsEnabled = false;

    void draw() const;
    void release();
    bool hasTexcoords() const { return texcoordsEnabled; }
    bool hasNormals() const { return normalsEnabled; }
};

// uploadObjMesh(parseObjFile(path)): the whole OBJ file as one mesh.
Mesh loadObjMesh(const std::string& path);

// Uploads geometry into a new mesh a buffer at a time, so that no one frame fills every
// buffer of a big model: the constructor makes the vertex array and names the buffers,
// each step() fills the next buffers, at least one and more while they fit in a given
// number of bytes, and once step() has returned true, mesh() is what uploadObjMesh
// would have made. geometry must outlive the upload. GUI thread only, with its context
// current; leaves no vertex array bound.
class MeshUpload {
public:
    explicit MeshUpload(const ObjGeometry& geometry);
    MeshUpload(const MeshUpload&) = delete;
    MeshUpload& operator=(const MeshUpload&) = delete;

    // True once every buffer is filled.
    bool step(std::size_t max_bytes);
    const Mesh& mesh() const { return mesh_; }
    // Deletes what was made, for an upload that will not be finished.
    void abandon() { mesh_.release(); }

private:
    struct Part {
        GLuint buffer;
        const void* data;
        std::size_t bytes;
    };
    Part parts_[4];
    int partCount_ = 0;
    int part_ = 0;
    Mesh mesh_{};
};

// The GL half of loadObjMesh: uploads geometry already parsed (on any thread) into a new
// mesh. Geometry without triangles gives a mesh with a real vertex array and indexCount
// 0, safe to store and draw. GUI thread only, with its context current; leaves no vertex
// array bound.
Mesh uploadObjMesh(const ObjGeometry& geometry);

// uploadObjMesh that frees each of geometry's arrays as soon as the GL holds its copy,
// so that a big model is not held twice over; geometry is left empty.
Mesh uploadObjMesh(ObjGeometry&& geometry);
