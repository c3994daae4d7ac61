/*
 * Carries each load through in one call: read the file, give up with a message and an empty result
 * if the reader failed, upload the data to the GL, then make the library records. The texture and
 * mesh loads each return one record. The two glTF loads share a helper for reading and uploading,
 * and differ only in whether they turn the result into scene objects or mesh records.
 */
#include "app/synchronous_loads.h"

#include <chrono>
#include <filesystem>

#include "app/file_loads.h"
#include "app/gltf_import.h"
#include "app/load_messages.h"
#include "app/material_loads.h"
#include "app/messages.h"
#include "app/pick_builds.h"

namespace {

// The last component of the path: "models/cube.obj" gives "cube.obj", and a path ending in a
// separator gives an empty name.
std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

} // namespace

// The same readers as the loader thread's do the work, so the reasons read the same.
TextureRef loadTextureFile(Scene& scene, const ResolvedFile& file, LoadedLine line) {
    // Taken before the read, so the start handed to loadedLine precedes both reading and
    // uploading.
    const auto started = std::chrono::steady_clock::now();
    LoadProgress unobserved;
    const LoadResult read = readTextureFile(file.path, textureLimits(), unobserved);
    // Checked before any upload or library change, so a failed read leaves the scene's textures as
    // they were.
    if (!read.succeeded) {
        reportLoadFailure("texture", file.path, read.reason);
        return nullptr;
    }
    const std::string name = fileNameOf(file.path);
    TextureRef texture =
        scene.textures.add(textureAssetForFile(uploadTexture2D(read.image), name, file, read.translucent));
    if (line == LoadedLine::Said) postMessage(MessageKind::Info, loadedLine(name, imageSummary(read.image), started));
    return texture;
}

MeshRef loadMeshFile(Scene& scene, const ResolvedFile& file, LoadedLine line) {
    const auto started = std::chrono::steady_clock::now();
    LoadProgress unobserved;
    LoadResult read = readMeshFile(file.path, unobserved, textureLimits());
    if (!read.succeeded) {
        reportLoadFailure("mesh", file.path, read.reason);
        return nullptr;
    }
    reportSkippedFaces(file.path, read.geometry);
    const std::string summary = meshSummary(read.geometry);
    const std::string name = fileNameOf(file.path);
    // The summary and the upload are made before the geometry is handed on for picking; keep that
    // order unless pickShapeBuiltAside is known to leave it whole.
    const Mesh uploaded = uploadObjMesh(read.geometry);
    // The positions and triangles stay on for picking; its hierarchy is built off the GUI
    // thread.
    const std::shared_ptr<PickShape> pick = pickShapeBuiltAside(read.geometry);
    MeshAsset asset = meshAssetForFile(uploaded, read.bounds, name, file, pick);
    asset.parts = modelMaterialParts(scene, read.materials, file.path);
    // The asset is moved from here, so its parts have to be set before this line.
    MeshRef mesh = scene.meshes.add(std::move(asset));
    if (line == LoadedLine::Said) postMessage(MessageKind::Info, loadedLine(name, summary, started));
    return mesh;
}

namespace {

// The model read and its meshes uploaded, or false after saying why not.
bool readAndUploadGltf(const ResolvedFile& file, LoadResult& read, std::vector<Mesh>& meshes) {
    LoadProgress unobserved;
    read = readGltfModelFile(file.path, unobserved, textureLimits());
    if (!read.succeeded) {
        postMessage(MessageKind::Error, "Could not load the model " + file.path + ": " + read.reason);
        return false;
    }
    // Appends one upload per glTF mesh in file order, so with meshes empty on entry, meshes[k]
    // belongs to read.gltf.meshes[k]. The callers pass both on together and rely on that match.
    for (GltfMesh& mesh : read.gltf.meshes) meshes.push_back(uploadObjMesh(mesh.geometry));
    reportGltfWarnings(file.path, read);
    return true;
}

} // namespace

std::vector<SceneObject> loadGltfObjects(Scene& scene, const ResolvedFile& file, LoadedLine line) {
    const auto started = std::chrono::steady_clock::now();
    LoadResult read;
    std::vector<Mesh> meshes;
    if (!readAndUploadGltf(file, read, meshes)) return {};
    const std::string name = fileNameOf(file.path);
    std::vector<SceneObject> objects = gltfObjects(scene, read, meshes, file, name);
    if (line == LoadedLine::Said) postMessage(MessageKind::Info, loadedLine(name, gltfSummary(read), started));
    return objects;
}

// Takes no LoadedLine and posts no line on success beyond what reportGltfWarnings says.
std::vector<MeshRef> loadGltfMeshes(Scene& scene, const ResolvedFile& file) {
    LoadResult read;
    std::vector<Mesh> meshes;
    if (!readAndUploadGltf(file, read, meshes)) return {};
    return gltfMeshRecords(scene, read, meshes, file, fileNameOf(file.path));
}
