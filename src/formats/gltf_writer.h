#pragma once

// Writes a scene as the bytes of one binary glTF 2.0 file (.glb): each distinct mesh's
// vertices and indices once in the binary chunk, each object a node of the one scene
// with its translation, rotation and scale, each object's colour (or each part's, for
// a model with materials of its own) a material's base colour factor, textures embedded
// as PNG (or as the JPEG they were). The file comes as pieces, the meshes' arrays among
// them where they lie, for the atomic save of pieces to write without joining them;
// writing them is the caller's. No GL is involved.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "formats/decoded_image.h"
#include "formats/obj_geometry.h"

// A mesh as the editor holds it: positions, normals and texture coordinates per vertex
// (normals or texture coordinates that are not one per vertex are left out), three
// indices per triangle. Texture coordinates are written as they are: (0, 0) is the
// image's first row, as for the editor's textures and glTF's. Not owned: the written
// file's pieces point into its arrays, so it must outlive them.
struct GltfExportMesh {
    std::string name;
    const ObjGeometry* geometry = nullptr;
};

// A texture, either already encoded (a PNG or JPEG file's bytes, written as they are) or
// as decoded pixels (encoded as PNG here). Not owned; encoded bytes, like a mesh's
// arrays, must outlive the written file's pieces.
struct GltfExportTexture {
    std::string name;
    const std::vector<unsigned char>* encoded = nullptr;
    const DecodedImage* pixels = nullptr;
};

// A run of a mesh's indices with a colour and texture of its own.
struct GltfExportPart {
    std::uint32_t firstIndex = 0; // a multiple of 3
    std::uint32_t indexCount = 0; // a multiple of 3
    glm::vec4 color{1.0f};
    int texture = -1; // into GltfExportScene::textures; -1 for none
};

struct GltfExportObject {
    std::string name;
    int mesh = -1; // into GltfExportScene::meshes
    glm::vec3 translation{0.0f};
    glm::vec3 rotationDegrees{0.0f}; // about x, y and z, applied as Rx * Ry * Rz: written as a quaternion
    glm::vec3 scale{1.0f};
    // The base colour factor (RGBA, 0..1; alpha below 1 makes the material blend) and
    // texture of the whole mesh, unless parts say otherwise for runs of it.
    glm::vec4 color{1.0f};
    int texture = -1;
    std::vector<GltfExportPart> parts; // empty: color and texture for the whole mesh
};

struct GltfExportScene {
    std::vector<GltfExportMesh> meshes;
    std::vector<GltfExportTexture> textures;
    std::vector<GltfExportObject> objects;
};

enum class GltfWriteStatus {
    Written,
    BadReference,   // an object names a mesh or texture that is not there
    BadMesh,        // arrays of the wrong sizes, an index past the vertices, a value that is not finite
    BadTexture,     // encoded bytes that are no PNG or JPEG, pixels that do not fill their size
    EncodingFailed, // the PNG encoder refused pixels
    TooLarge        // beyond the 4 GiB a binary glTF file can be
};

struct GltfWriteResult {
    GltfWriteStatus status = GltfWriteStatus::Written;
    std::string detail; // what failed, naming the object, mesh or texture
    // The file, when written, as its pieces in order: the meshes' vertex and index arrays
    // and the textures' encoded bytes where the scene holds them, between them the
    // headers, the JSON and padding, held below.
    std::vector<std::string_view> pieces;
    // The bytes the pieces point to that are the writer's own. A move keeps where they
    // lie; a copy would not, so the result is not copied.
    struct Held {
        std::vector<char> head; // the file header, the JSON chunk and the binary chunk's header
        std::vector<std::vector<unsigned char>> encodedTextures; // textures encoded as PNG here
    } held;

    GltfWriteResult() = default;
    GltfWriteResult(GltfWriteResult&&) = default;
    GltfWriteResult& operator=(GltfWriteResult&&) = default;
    GltfWriteResult(const GltfWriteResult&) = delete;
    GltfWriteResult& operator=(const GltfWriteResult&) = delete;

    bool written() const { return status == GltfWriteStatus::Written; }
    // The pieces joined: the whole file.
    std::string bytes() const;
};

// The .glb file of scene. Meshes and textures no object uses are left out; identical
// materials, and objects of the same mesh and materials, share one glTF material and
// mesh. Textures are sampled nearest and repeated, as the editor draws them; materials
// are matte (metallic 0, roughness 1).
GltfWriteResult writeGlb(const GltfExportScene& scene);

// Why nothing was written, in words for the user; empty for bytes that were.
std::string describeGltfWrite(const GltfWriteResult& result);
