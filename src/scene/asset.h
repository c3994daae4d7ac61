#pragma once

#include <memory>
#include <string>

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

struct MeshAsset : AssetRecord<Mesh> {
    // The box around the mesh's own positions, computed from them when the file was read
    // (the GL is never asked); empty for a mesh that is not loaded.
    Bounds bounds;
    // Its triangles for picking in the view, kept on the CPU; null for a mesh that is not
    // loaded. The record stays immutable: the shape makes its hierarchy on its own.
    std::shared_ptr<PickShape> pick;
};

using TextureAsset = AssetRecord<Texture2D>;

using MeshRef = std::shared_ptr<const MeshAsset>;
using TextureRef = std::shared_ptr<const TextureAsset>;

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

inline TextureAsset textureAssetForFile(const Texture2D& texture, const std::string& name, const ResolvedFile& file) {
    return assetForFile<TextureAsset>(texture, name, file);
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
