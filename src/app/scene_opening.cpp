/*
 * Turns a scene document's mesh and texture references into slots, then builds the scene's objects
 * from those slots. The constructor gives each document entry slot indices and queues the files
 * that still need reading. Whoever reads them hands the results back by queue index, which fills
 * the matching slots. Only then can objects() run, since it dereferences the mesh, and the texture
 * if one is named, of every entry.
 */
#include "app/scene_opening.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <utility>

#include "app/file_loads.h"
#include "app/messages.h"
#include "formats/regular_file.h"

namespace {

// Marks an entry without a texture; no real index into slots_ can reach the largest size_t.
constexpr std::size_t kNoSlot = std::numeric_limits<std::size_t>::max();

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The library's records by the file they were read from: each lookup costs the same
// however many files the scene names. The first record of a file wins.
template <typename Asset>
std::unordered_map<FileIdentity, std::shared_ptr<const Asset>, FileIdentityHash>
recordsBySource(const Library<Asset>& library) {
    std::unordered_map<FileIdentity, std::shared_ptr<const Asset>, FileIdentityHash> records;
    // Walks from the last record to the first, so a lower index overwrites a higher one: with the
    // same source at 2 and 5, the record at 2 stays.
    for (int i = library.size() - 1; i >= 0; --i)
        if (library[i]->source.known()) records[library[i]->source] = library[i];
    return records;
}

template <typename Asset>
std::shared_ptr<const Asset> unavailable(const std::string& path) {
    return unavailableAsset<Asset>(fileNameOf(path), path,
                                   nothingAt(path) ? AssetState::Missing : AssetState::Unreadable);
}

// Whether the entry shows a mesh of a glTF model: by its "gltfMesh", or, for a file
// written by hand without one, by the model's name (its first mesh, then).
bool showsModelMesh(const SceneFileObject& entry) {
    return !isBuiltinReference(entry.mesh) && (entry.fileMesh >= 0 || isGltfPath(entry.mesh));
}

} // namespace

// The lookups of one resolution, dropped once every reference has its slot.
struct SceneOpening::Lookups {
    // The reference maps spare a repeated name its resolution; the file maps catch different names
    // of one file. Meshes and textures are kept apart because the same file named as both needs a
    // slot of each kind.
    std::unordered_map<std::string, std::size_t> meshReferences;
    std::unordered_map<std::string, std::size_t> textureReferences;
    std::unordered_map<FileIdentity, std::size_t, FileIdentityHash> meshFiles;
    std::unordered_map<FileIdentity, std::size_t, FileIdentityHash> textureFiles;
    std::unordered_map<FileIdentity, MeshRef, FileIdentityHash> meshRecords;
    std::unordered_map<FileIdentity, TextureRef, FileIdentityHash> textureRecords;
    std::unordered_map<std::string, std::size_t> gltfReferences;
    std::unordered_map<FileIdentity, std::size_t, FileIdentityHash> gltfFiles;
};

SceneOpening::SceneOpening(const Scene& scene, SceneDocument document, const std::string& scene_folder)
    : document_(std::move(document)) {
    Lookups lookups;
    lookups.meshRecords = recordsBySource(scene.meshes);
    lookups.textureRecords = recordsBySource(scene.textures);
    meshSlots_.reserve(document_.objects.size());
    textureSlots_.reserve(document_.objects.size());
    // Both slot vectors get exactly one element per entry, so index i in them belongs to
    // document_.objects[i].
    for (const SceneFileObject& entry : document_.objects) {
        // A glTF model is read once for all the meshes of it the scene shows.
        meshSlots_.push_back(showsModelMesh(entry) ? gltfSlot(lookups, pathForReference(entry.mesh, scene_folder))
                                                   : slotOf(lookups, entry.mesh, true, scene, scene_folder));
        textureSlots_.push_back(entry.texture.empty() ? kNoSlot
                                                      : slotOf(lookups, entry.texture, false, scene, scene_folder));
    }
}

std::size_t SceneOpening::slotOf(Lookups& lookups, const std::string& reference, bool mesh, const Scene& scene,
                                 const std::string& scene_folder) {
    auto& references = mesh ? lookups.meshReferences : lookups.textureReferences;
    const auto seen = references.find(reference);
    if (seen != references.end()) return seen->second;
    const std::size_t slot = isBuiltinReference(reference)
                                 ? builtinSlot(reference, mesh, scene)
                                 : fileSlot(lookups, pathForReference(reference, scene_folder), mesh);
    // Also remembers a built-in that is not loaded, so its message is posted once however many
    // entries name it as the same kind.
    references.emplace(reference, slot);
    return slot;
}

// A file reached through several names gets one slot; one the library holds needs no
// reading. A file that cannot be looked at is tried under each name, and fails.
std::size_t SceneOpening::fileSlot(Lookups& lookups, const std::string& path, bool mesh) {
    ResolvedFile file = resolveFile(path);
    const FileIdentity& identity = file.identity;
    if (identity.known()) {
        auto& files = mesh ? lookups.meshFiles : lookups.textureFiles;
        const auto named = files.find(identity);
        // A second name of the file ends here: "a.obj" and "./a.obj" share one slot and one queued
        // read.
        if (named != files.end()) return named->second;
        Resolved resolved;
        if (mesh) {
            const auto found = lookups.meshRecords.find(identity);
            if (found != lookups.meshRecords.end()) resolved.mesh = found->second;
        } else {
            const auto found = lookups.textureRecords.find(identity);
            if (found != lookups.textureRecords.end()) resolved.texture = found->second;
        }
        const bool known = resolved.mesh || resolved.texture;
        const std::size_t slot = addSlot(std::move(resolved));
        files.emplace(identity, slot);
        // A record from the library already fills the slot, so the file must not reach the read
        // queue.
        if (known) return slot;
    } else {
        // Without a known identity there is no key to share the slot by, so nothing goes into the
        // file map.
        addSlot({});
    }
    const std::size_t slot = slots_.size() - 1;
    // identity refers into file, so its size has to be taken before file is moved into the queue.
    bytesToRead_ += identity.size;
    toRead_.push_back(FileToRead{mesh, false, std::move(file), path});
    // Grows in step with toRead_, because read results arrive by queue index. If slot 0 is a
    // built-in and slot 1 the first file to read, toReadSlots_[0] is 1.
    toReadSlots_.push_back(slot);
    return slot;
}

std::size_t SceneOpening::gltfSlot(Lookups& lookups, const std::string& path) {
    const auto seen = lookups.gltfReferences.find(path);
    if (seen != lookups.gltfReferences.end()) return seen->second;
    ResolvedFile file = resolveFile(path);
    if (file.identity.known()) {
        const auto named = lookups.gltfFiles.find(file.identity);
        if (named != lookups.gltfFiles.end()) return named->second;
    }
    Resolved model;
    // Kept in the slot because gltfMeshOf needs it to name and reference a mesh the model turns
    // out to lack.
    model.path = path;
    const std::size_t slot = addSlot(std::move(model));
    lookups.gltfReferences.emplace(path, slot);
    if (file.identity.known()) lookups.gltfFiles.emplace(file.identity, slot);
    bytesToRead_ += file.identity.size;
    FileToRead to_read{true, true, std::move(file), path};
    toRead_.push_back(std::move(to_read));
    toReadSlots_.push_back(slot);
    return slot;
}

// Mesh mesh of the glTF model of slot, or a record that stands for it by its reference
// and index, so its object is saved as it was opened.
MeshRef SceneOpening::gltfMeshOf(std::size_t slot, int mesh) const {
    const Resolved& model = slots_[slot];
    if (mesh >= 0 && static_cast<std::size_t>(mesh) < model.modelMeshes.size())
        return model.modelMeshes[static_cast<std::size_t>(mesh)];
    MeshAsset missing;
    missing.name = fileNameOf(model.path);
    missing.reference = model.path;
    missing.fileMesh = mesh;
    missing.state = nothingAt(model.path) ? AssetState::Missing : AssetState::Unreadable;
    return std::make_shared<const MeshAsset>(std::move(missing));
}

std::size_t SceneOpening::builtinSlot(const std::string& reference, bool mesh, const Scene& scene) {
    Resolved resolved;
    if (mesh)
        resolved.mesh = scene.meshes.findBuiltin(reference);
    else
        resolved.texture = scene.textures.findBuiltin(reference);
    if (!resolved.mesh && !resolved.texture) {
        postMessage(MessageKind::Error, "The built-in " + reference + " is not loaded");
        // Drops the built-in prefix from the name. slotOf calls this only for references that
        // carry the prefix, so the start of substr lies within the string.
        const std::string name = reference.substr(std::char_traits<char>::length(kBuiltinPrefix));
        if (mesh)
            resolved.mesh = unavailableAsset<MeshAsset>(name, reference, AssetState::Missing);
        else
            resolved.texture = unavailableAsset<TextureAsset>(name, reference, AssetState::Missing);
    }
    return addSlot(std::move(resolved));
}

// Slots are only appended and are handed out as indices, which stay valid when the vector grows,
// as references into it would not.
std::size_t SceneOpening::addSlot(Resolved resolved) {
    slots_.push_back(std::move(resolved));
    return slots_.size() - 1;
}

void SceneOpening::readMesh(std::size_t index, MeshRef record) {
    slots_[toReadSlots_[index]].mesh = record ? std::move(record) : unavailable<MeshAsset>(toRead_[index].path);
}

void SceneOpening::readGltfModel(std::size_t index, std::vector<MeshRef> records) {
    Resolved& model = slots_[toReadSlots_[index]];
    model.modelMeshes = std::move(records);
}

void SceneOpening::readTexture(std::size_t index, TextureRef record) {
    slots_[toReadSlots_[index]].texture = record ? std::move(record) : unavailable<TextureAsset>(toRead_[index].path);
}

std::vector<SceneObject> SceneOpening::objects(OpenedCounts& counts) const {
    std::vector<SceneObject> made;
    made.reserve(document_.objects.size());
    for (std::size_t i = 0; i < document_.objects.size(); ++i) {
        const SceneFileObject& entry = document_.objects[i];
        SceneObject object;
        object.name = entry.name;
        // This must be the same test the constructor used to choose the slot: a glTF slot fills
        // modelMeshes and leaves mesh null. A negative fileMesh is taken as mesh 0.
        object.mesh =
            showsModelMesh(entry) ? gltfMeshOf(meshSlots_[i], std::max(entry.fileMesh, 0)) : slots_[meshSlots_[i]].mesh;
        // Counts objects, not files: three objects sharing one missing mesh add 3. The counts are
        // added to what the caller passed in, not reset.
        if (!object.mesh->loaded()) ++counts.withoutMesh;
        object.color = entry.color;
        object.translation = entry.translation;
        object.rotation = entry.rotation;
        object.scale = entry.scale;
        object.opacity = entry.opacity;
        object.modelMaterials = usesModelMaterials(entry);
        if (textureSlots_[i] != kNoSlot) {
            object.texture = slots_[textureSlots_[i]].texture;
            if (!object.texture->loaded()) ++counts.withoutTexture;
        }
        made.push_back(std::move(object));
    }
    return made;
}
