#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/file_identity.h"
#include "formats/scene_file.h"
#include "scene/scene.h"

// What opening a scene file needs besides the file itself: every distinct mesh and
// texture it names, each resolved once against the scene's library (a file read before
// is reused) and the built-ins, and the files still to read listed once each however many
// names reach them (links, "." and ".."). Reading those files is left to whoever opens the
// scene, the loader thread or the GUI thread; once each has its record (or stands as
// missing or unreadable), the scene's objects are made from the document. Nothing here
// reads a file or changes the scene.

// One file the scene names that no record holds yet.
struct FileToRead {
    bool mesh = true;  // a mesh, or else a texture
    bool gltf = false; // a mesh file that is a glTF model of several meshes
    ResolvedFile file;
    std::string path; // as the scene's reference resolves it, for the messages
};

// How many objects lack what their entry names.
struct OpenedCounts {
    std::size_t withoutMesh = 0;
    std::size_t withoutTexture = 0;
};

class SceneOpening {
public:
    // Resolves every reference of document, whose relative paths are against scene_folder
    // (empty: every reference is absolute). A built-in that is not loaded is said at once.
    SceneOpening(const Scene& scene, SceneDocument document, const std::string& scene_folder);

    const SceneDocument& document() const { return document_; }

    // The files to read, in the order the scene first names them.
    const std::vector<FileToRead>& filesToRead() const { return toRead_; }
    // Their sizes when resolved, together.
    std::uint64_t bytesToRead() const { return bytesToRead_; }

    // The record read for filesToRead()[index], or null for a file that could not be read:
    // it then stands as missing or unreadable by its path.
    void readMesh(std::size_t index, MeshRef record);
    void readTexture(std::size_t index, TextureRef record);
    // The mesh records of a glTF model, in its order (what "gltfMesh" counts); none for a
    // model that could not be read.
    void readGltfModel(std::size_t index, std::vector<MeshRef> records);

    // The scene's objects, once every file to read has its record; counts says how many
    // lack their mesh or texture.
    std::vector<SceneObject> objects(OpenedCounts& counts) const;

private:
    struct Resolved {
        MeshRef mesh;
        TextureRef texture;
        std::vector<MeshRef> modelMeshes; // a glTF model's
        std::string path;                 // a glTF model's, for what stands for a mesh it lacks
    };
    struct Lookups;
    std::size_t slotOf(Lookups& lookups, const std::string& reference, bool mesh, const Scene& scene,
                       const std::string& scene_folder);
    std::size_t fileSlot(Lookups& lookups, const std::string& path, bool mesh);
    std::size_t gltfSlot(Lookups& lookups, const std::string& path);
    MeshRef gltfMeshOf(std::size_t slot, int mesh) const;
    std::size_t builtinSlot(const std::string& reference, bool mesh, const Scene& scene);
    std::size_t addSlot(Resolved resolved);

    SceneDocument document_;
    std::vector<Resolved> slots_;
    // Per entry of the document: its mesh's slot and its texture's (kNoSlot for none).
    std::vector<std::size_t> meshSlots_;
    std::vector<std::size_t> textureSlots_;
    std::vector<FileToRead> toRead_;
    std::vector<std::size_t> toReadSlots_;
    std::uint64_t bytesToRead_ = 0;
};
