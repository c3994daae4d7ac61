#pragma once

// What reading a glTF 2.0 file gives (gltf_reader.h): plain data, the node tree already
// flattened into objects, ready for the scene and the GL upload. No parsing here.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "formats/gltf_transform.h"
#include "formats/obj_geometry.h"
#include "formats/texture_file.h"

enum class GltfStatus {
    Read,           // the default scene was read, which may still have given no objects
    CannotOpen,     // missing or unreadable
    NotRegularFile, // a directory, FIFO, device or socket: never read
    TooLarge,       // beyond the size limits (the file, its JSON, a data URI, its external files together)
    NotGltf,        // neither binary glTF nor JSON
    Refused,        // beyond a limit of the editor's (counts, nesting, memory): detail says which
    Invalid,        // broken: detail says what, naming the part of the file
    Stopped,        // the observer said stop
    ReadFailed,     // the system reported an error part way
    OutOfMemory
};

// One run of a mesh's indices drawn with one material.
struct GltfMeshPart {
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    int material = -1; // into GltfScene::materials; -1 for glTF's default material (white)
};

// A glTF mesh: all its triangle primitives in one geometry, each primitive's indices a
// part (neighbouring primitives of one material make one part).
struct GltfMesh {
    std::string name;
    // Positions, normals (the file's, or computed as for OBJ files where a primitive has
    // none), texture coordinates (empty when no primitive has any; zeros for those
    // without when others have them) and indices. Texture coordinates are as glTF has
    // them, (0, 0) at the image's first row, as the editor's textures are uploaded.
    // faces.read counts the triangles.
    ObjGeometry geometry;
    std::vector<GltfMeshPart> parts;
};

enum class GltfAlphaMode { Opaque, Mask, Blend };

struct GltfMaterial {
    std::string name;
    glm::vec4 baseColor{1.0f}; // baseColorFactor, each channel clamped to 0..1
    int baseColorTexture = -1; // into GltfScene::images; -1 for none
    GltfAlphaMode alphaMode = GltfAlphaMode::Opaque;
    float alphaCutoff = 0.5f; // for Mask
};

// An image a used material's base colour names, decoded by the editor's own PNG and JPEG
// decoders; pixels.status says why there are none.
struct GltfImage {
    std::string name; // the image's name, else its file name, else "image <index>"
    DecodedTexture pixels;
};

// A node with a mesh, in the default scene, with its parents' transforms applied.
struct GltfObject {
    std::string name; // the node's, else its mesh's, else "node <index>"
    int mesh = -1;    // into GltfScene::meshes
    glm::mat4 world{1.0f};
    EditorTransform transform; // world split as the editor holds it (see decomposeTransform)
};

// What was left out, and why; the rest was read.
struct GltfSkipped {
    std::size_t primitives = 0;              // all primitives of the meshes the objects use
    std::size_t notTriangles = 0;            // points, lines, strips and fans
    std::size_t withoutPositions = 0;        // no POSITION attribute
    std::size_t sparse = 0;                  // a sparse accessor, which the editor does not read
    std::size_t objectsWithoutTriangles = 0; // mesh nodes whose mesh kept no triangles

    std::size_t skippedPrimitives() const { return notTriangles + withoutPositions + sparse; }
};

struct GltfScene {
    GltfStatus status = GltfStatus::Read;
    std::string detail; // for Refused, Invalid and TooLarge: in words, naming what
    std::vector<GltfObject> objects;
    std::vector<GltfMesh> meshes; // only those objects use, each once
    std::vector<GltfMaterial> materials;
    std::vector<GltfImage> images; // one per glTF image; only those used materials name are decoded
    GltfSkipped skipped;
    // One line per image that could not be decoded and per unused or broken reference;
    // the objects were read all the same.
    std::vector<std::string> warnings;

    static GltfScene failed(GltfStatus status, std::string detail = {}) {
        GltfScene scene;
        scene.status = status;
        scene.detail = std::move(detail);
        return scene;
    }
};

// Why scene holds nothing, in words for the user ("refused: 10000001 nodes, more than
// ..."); empty for a scene that was read.
std::string describeGltfFailure(const GltfScene& scene);

// "<N> of <M> primitives skipped (<why>)" for a scene that left primitives out, else empty.
std::string describeGltfSkipped(const GltfScene& scene);
