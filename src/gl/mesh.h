#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glad/gl.h>

struct ObjGeometry;

// GPU form of a triangulated OBJ file: a vertex array with separate, tightly packed
// buffers for positions (location 0), texture coordinates (1) and normals (2), and an
// index buffer of GL_UNSIGNED_INT triangles. A plain handle: copies share the GL objects,
// and nothing is deleted unless release() is called.
struct Mesh {
    GLuint vao = 0;
    GLuint vbo[3] = {0, 0, 0};
    GLuint ebo = 0;
    GLuint indexCount = 0; // of all the pieces below together
    bool texcoordsEnabled = false;
    bool normalsEnabled = false;
    // A big index list uploaded over frames comes in pieces of whole triangles, ebo
    // holding the first and these the others, drawn after it in order: the software GL
    // spends about 3 ms a megabyte making new buffer storage, so no frame may make all of
    // a big model's. Empty for any other mesh.
    std::vector<GLuint> moreEbos;
    std::vector<GLuint> moreIndexCounts;

    void draw() const;
    void release();
    bool hasTexcoords() const { return texcoordsEnabled; }
    bool hasNormals() const { return normalsEnabled; }
    // Whether it has triangles to draw. A mesh of a file that could not be read, or that
    // gave no triangles, is not valid, yet it holds a real vertex array and draws
    // nothing, so whoever stored it may draw it like any other.
    bool valid() const { return vao != 0 && indexCount > 0; }
};

// uploadObjMesh(parseObjFile(path)): the whole OBJ file as one mesh, valid() when the
// file gave triangles.
Mesh loadObjMesh(const std::string& path);

// Uploads geometry into a new mesh a buffer at a time, so that no one frame fills every
// buffer of a big model: the constructor makes the vertex array and names the buffers,
// each step() fills the next buffers, at least one and more while they fit in a given
// number of bytes, and once step() has returned true, mesh() is what uploadObjMesh
// would have made. geometry must outlive the upload. GUI thread only, with its context
// current; leaves no vertex array bound.
class MeshUpload {
public:
    // The size of the index list's pieces (see Mesh::moreEbos), a frame's worth.
    static constexpr std::size_t kIndexPieceBytes = std::size_t{8} << 20;

    explicit MeshUpload(const ObjGeometry& geometry, std::size_t index_piece_bytes = kIndexPieceBytes);
    MeshUpload(const MeshUpload&) = delete;
    MeshUpload& operator=(const MeshUpload&) = delete;

    // True once every buffer is filled.
    bool step(std::size_t max_bytes);
    const Mesh& mesh() const { return mesh_; }
    // Deletes what was made, for an upload that will not be finished.
    void abandon() { mesh_.release(); }

private:
    void addIndexPieces(const std::vector<std::uint32_t>& indices, std::size_t piece_bytes);

    struct Part {
        GLuint buffer;
        const void* data;
        std::size_t bytes;
    };
    std::vector<Part> parts_;
    std::size_t part_ = 0;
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
