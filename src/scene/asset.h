#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "formats/file_identity.h"
#include "gl/mesh.h"
#include "gl/texture.h"
#include "scene/bounds.h"

class PickShape; // scene/pick_shape.h

// Whether an asset's file gave it its GL data.
enum class AssetState {
    Loaded,    // the GL holds its data
    Missing,   // its file does not exist: known by its reference alone
    Unreadable // its file is there but could not be read: known by its reference alone
};

// One mesh or texture as objects hold it. Made once, when its file is read or found
// missing, and never changed afterwards, so any number of objects and of undo steps share
// one record, and a model is never copied. The scene makes no GL call: once nothing holds
// a record any more, the library hands it back for the app to release its GL objects.
template <typename Handle>
struct AssetRecord {
    Handle handle{};       // the GL objects; none unless Loaded
    std::string name;      // the bare file name its objects show
    std::string reference; // where it comes from for scene files: an absolute path or "builtin:<name>"
    FileIdentity source;   // the file as it was when read, by which a chosen file finds it again
    // A built-in shape or the default texture: stays loaded while no object uses it, as
    // ADD and scene files name them at any time, and they are small.
    bool builtin = false;
    AssetState state = AssetState::Loaded;

    bool loaded() const { return state == AssetState::Loaded; }
};

struct TextureAsset : AssetRecord<Texture2D> {
    // Some pixel is less than opaque: what the texture covers is drawn see-through.
    bool translucent = false;
};

using TextureRef = std::shared_ptr<const TextureAsset>;

// A run of a mesh's triangles that the model's own materials colour: its colour and
// opacity, its texture (shared through the texture library with every other user of the
// file) and where that texture lies on it. A part without a material of its own (a
// `usemtl` name no library defines) takes the object's colour and texture.
struct MeshPart {
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    bool hasMaterial = false;
    glm::vec4 color = glm::vec4(1.0f); // rgb and opacity
    TextureRef texture;                // null for none
    // Texture coordinates as the texture reads them: coordinate * scale + offset.
    glm::vec2 textureScale = glm::vec2(1.0f);
    glm::vec2 textureOffset = glm::vec2(0.0f);

    bool operator==(const MeshPart& other) const {
        return firstIndex == other.firstIndex && indexCount == other.indexCount && hasMaterial == other.hasMaterial &&
               color == other.color && texture == other.texture && textureScale == other.textureScale &&
               textureOffset == other.textureOffset;
    }
};

struct MeshAsset : AssetRecord<Mesh> {
    // The box around the mesh's own positions, computed from them when the file was read
    // (the GL is never asked); empty for a mesh that is not loaded.
    Bounds bounds;
    // The model's own materials, one part per run of triangles; empty for a model without
    // any, which is drawn whole in its object's colour and texture.
    std::vector<MeshPart> parts;
    // Which mesh of its file it is, for a file of several (a glTF model); -1 for a file
    // that is one mesh. Such a record is never found again by its file, which gives more.
    int fileMesh = -1;
    // Its triangles for picking in the view, kept on the CPU; null for a mesh that is not
    // loaded. The record stays immutable: the shape makes its hierarchy on its own.
    std::shared_ptr<PickShape> pick;

    bool hasMaterials() const { return !parts.empty(); }
};

using MeshRef = std::shared_ptr<const MeshAsset>;

// The record of a handle read from file under name (the bare file name its objects show),
// found again by the file's identity and saved by its source path.
template <typename Asset, typename Handle>
Asset assetForFile(const Handle& handle, const std::string& name, const ResolvedFile& file) {
    Asset asset;
    asset.handle = handle;
    asset.name = name;
    asset.reference = file.sourcePath;
    asset.source = file.identity;
    return asset;
}

inline MeshAsset meshAssetForFile(const Mesh& mesh, const Bounds& bounds, const std::string& name,
                                  const ResolvedFile& file, std::shared_ptr<PickShape> pick = nullptr) {
    MeshAsset asset = assetForFile<MeshAsset>(mesh, name, file);
    asset.bounds = bounds;
    asset.pick = std::move(pick);
    return asset;
}

inline TextureAsset textureAssetForFile(const Texture2D& texture, const std::string& name, const ResolvedFile& file,
                                        bool translucent = false) {
    TextureAsset asset = assetForFile<TextureAsset>(texture, name, file);
    asset.translucent = translucent;
    return asset;
}

// The record of a file that could not be read (state Missing or Unreadable): it keeps the
// reference, so the objects that use it are saved as they were opened.
template <typename Asset>
std::shared_ptr<const Asset> unavailableAsset(const std::string& name, const std::string& reference, AssetState state) {
    Asset asset;
    asset.name = name;
    asset.reference = reference;
    asset.state = state;
    return std::make_shared<const Asset>(std::move(asset));
}
