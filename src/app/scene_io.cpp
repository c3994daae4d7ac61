#include "app/scene_io.h"

#include <filesystem>
#include <unordered_map>

#include "app/file_loads.h"
#include "app/load_messages.h"
#include "app/messages.h"
#include "app/scene_opening.h"
#include "app/synchronous_loads.h"
#include "formats/atomic_file.h"

namespace {

namespace fs = std::filesystem;

// Saving and opening both take the folder from here, so references are read against the same base
// they were written for.
std::string folderOf(const ResolvedFile& file) { return fs::path(file.sourcePath).parent_path().string(); }

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// The mirror of applyView: a view field handled in only one of the two would be lost between
// saving and opening.
SceneFileView currentView(const Camera& camera) {
    SceneFileView view;
    view.fov = camera.fov;
    view.yaw = camera.yaw;
    view.pitch = camera.pitch;
    view.cameraTarget = camera.lookAtPoint;
    view.cameraDistance = camera.distance;
    return view;
}

void applyView(const SceneFileView& view, Camera& camera) {
    camera.fov = view.fov;
    camera.setOrbit(view.yaw, view.pitch);
    camera.lookAtPoint = view.cameraTarget;
    camera.distance = view.cameraDistance;
}

// How each record is referenced from a scene file in one folder, worked out once per
// record however many objects use it: a path made relative costs more than the rest of an
// object's line.
template <typename Asset>
class ReferencesFor {
public:
    explicit ReferencesFor(const std::string& scene_folder) : sceneFolder_(scene_folder) {}

    // Empty for no record or one of unknown origin.
    const std::string& of(const std::shared_ptr<const Asset>& record) {
        static const std::string kNone;
        if (record == nullptr || record->reference.empty()) return kNone;
        const auto [known, added] = references_.try_emplace(record.get());
        if (added) known->second = referenceForPath(record->reference, sceneFolder_);
        return known->second;
    }

private:
    const std::string& sceneFolder_;
    std::unordered_map<const Asset*, std::string> references_;
};

template <typename Asset>
using LoadFile = std::shared_ptr<const Asset> (*)(Scene&, const ResolvedFile&, LoadedLine);

// The record for a file, reusing one loaded from that very file; null after saying why
// the file cannot be used.
template <typename Asset>
std::shared_ptr<const Asset> reusedOrLoaded(Scene& scene, const Library<Asset>& library, LoadFile<Asset> load,
                                            const ResolvedFile& file, LoadedLine line = LoadedLine::Unsaid) {
    if (std::shared_ptr<const Asset> found = library.findSource(file.identity)) return found;
    return load(scene, file, line);
}

// "<what>: N objects", with what could not be loaded, as one line.
void postOpenedSummary(const std::string& what, std::size_t objects, const OpenedCounts& counts) {
    std::string summary = what + ": " + plural(objects, "object");
    if (counts.withoutMesh > 0)
        summary += "; " + plural(counts.withoutMesh, "object") + " shown as a marker, their mesh not loaded";
    if (counts.withoutTexture > 0) summary += "; " + plural(counts.withoutTexture, "object") + " without their texture";
    const bool whole = counts.withoutMesh == 0 && counts.withoutTexture == 0;
    postMessage(whole ? MessageKind::Info : MessageKind::Warning, summary);
}

// The opening's files read here and now, one after another; the scene sums them up in one
// line, so they load without a line each.
void readOpeningFiles(Scene& scene, SceneOpening& opening) {
    for (std::size_t i = 0; i < opening.filesToRead().size(); ++i) {
        const FileToRead& file = opening.filesToRead()[i];
        if (file.gltf)
            opening.readGltfModel(i, loadGltfMeshes(scene, file.file));
        else if (file.mesh)
            opening.readMesh(i, loadMeshFile(scene, file.file));
        else
            opening.readTexture(i, loadTextureFile(scene, file.file));
    }
}

// Adds an object for a mesh argument; its identity, or none after saying why not.
ObjectId addMeshObject(Scene& scene, History& history, const std::string& path) {
    // A file given alone says it loaded, as one chosen in the dialog does.
    MeshRef mesh = reusedOrLoaded(scene, scene.meshes, loadMeshFile, resolveFile(path), LoadedLine::Said);
    if (!mesh) return kNoObject;
    SceneObject object;
    object.mesh = std::move(mesh);
    object.name = fileNameOf(path);
    return history.addObject(scene, object, "load " + object.name);
}

// Adds the objects of a glTF model argument as one step; the last one's identity, or
// none after saying why not.
ObjectId addGltfObjects(Scene& scene, History& history, const std::string& path) {
    std::vector<SceneObject> objects = loadGltfObjects(scene, resolveFile(path), LoadedLine::Said);
    const std::vector<ObjectId> ids = history.addObjects(scene, std::move(objects), "load " + fileNameOf(path));
    return ids.empty() ? kNoObject : ids.back();
}

void textureObject(Scene& scene, History& history, ObjectId object, const std::string& path) {
    const SceneObject* target = scene.find(object);
    if (target == nullptr) {
        postMessage(MessageKind::Warning, "Skipped " + path + ": the object of the .obj before it was not added");
        return;
    }
    TextureRef texture = reusedOrLoaded(scene, scene.textures, loadTextureFile, resolveFile(path), LoadedLine::Said);
    if (!texture) return;
    SceneObject textured = *target;
    textured.texture = std::move(texture);
    textured.modelMaterials = false;
    history.changeObject(scene, textured, "texture " + textured.name);
}

} // namespace

SceneDocument currentSceneDocument(const Scene& scene, const Camera& camera, const std::string& scene_folder,
                                   std::vector<std::string>& left_out) {
    SceneDocument document;
    document.background = scene.background;
    document.view = currentView(camera);
    document.objects.reserve(scene.objects().size());
    ReferencesFor<MeshAsset> meshes(scene_folder);
    ReferencesFor<TextureAsset> textures(scene_folder);
    for (const SceneObject& object : scene.objects()) {
        const std::string& mesh = meshes.of(object.mesh);
        if (mesh.empty()) {
            left_out.push_back(object.name);
            continue;
        }
        SceneFileObject entry;
        entry.name = object.name;
        entry.mesh = mesh;
        entry.texture = textures.of(object.texture);
        entry.color = object.color;
        entry.translation = object.translation;
        entry.rotation = object.rotation;
        entry.scale = object.scale;
        entry.opacity = object.opacity;
        entry.fileMesh = object.mesh->fileMesh;
        if (usesModelMaterials(entry) != object.modelMaterials) entry.modelMaterials = object.modelMaterials;
        document.objects.push_back(std::move(entry));
    }
    return document;
}

std::string sceneFilePath(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return (error ? fs::path(path) : absolute).lexically_normal().string();
}

bool saveSceneFile(const Scene& scene, History& history, const Camera& camera, const std::string& path) {
    std::vector<std::string> left_out;
    const SceneDocument document = currentSceneDocument(scene, camera, folderOf(resolveFile(path)), left_out);
    for (const std::string& name : left_out)
        postMessage(MessageKind::Warning,
                    "The object " + name + " is not saved: where its mesh came from is not known");
    // What the editor writes, it must open again: a scene past what a file may hold (more
    // objects than a scene file takes, say) is refused before anything is replaced.
    std::string refusal = checkSceneDocument(document);
    std::string text;
    if (refusal.empty()) {
        text = writeSceneText(document);
        if (text.size() > kMaxSceneFileBytes) {
            SceneReadResult too_large;
            too_large.status = SceneReadStatus::TooLarge;
            refusal = describeSceneRead(too_large);
        }
    }
    if (!refusal.empty()) {
        postMessage(MessageKind::Error,
                    "Could not save the scene to " + path + ": it would not open again (" + refusal + ")");
        return false;
    }
    const SaveResult saved = saveFileAtomically(path, text);
    if (!saved.saved()) {
        postMessage(MessageKind::Error, "Could not save the scene to " + path + ": " + describeSave(saved));
        return false;
    }
    history.markSaved(sceneFilePath(path));
    postMessage(MessageKind::Info, "Saved the scene to " + path + ": " + plural(document.objects.size(), "object"));
    return true;
}

bool openSceneFile(Scene& scene, History& history, Camera& camera, const std::string& path) {
    const ResolvedFile scene_file = resolveFile(path);
    SceneReadResult read = readSceneFile(scene_file.path);
    if (!read.document) {
        postMessage(MessageKind::Error, "Could not open the scene " + path + ": " + describeSceneRead(read));
        return false;
    }
    SceneOpening opening(scene, std::move(*read.document), folderOf(scene_file));
    readOpeningFiles(scene, opening);
    finishSceneOpening(scene, history, camera, opening, path);
    return true;
}

void finishSceneOpening(Scene& scene, History& history, Camera& camera, const SceneOpening& opening,
                        const std::string& path) {
    OpenedCounts counts;
    std::vector<SceneObject> objects = opening.objects(counts);
    const std::size_t opened = objects.size();
    history.openScene(scene, std::move(objects), opening.document().background, "open " + fileNameOf(path),
                      sceneFilePath(path));
    applyView(opening.document().view, camera);
    postOpenedSummary("Opened the scene " + path, opened, counts);
}

void recoverScene(Scene& scene, History& history, Camera& camera, const RecoveryRecord& record) {
    OpenedCounts counts;
    // Its references are absolute: no folder to resolve them against.
    SceneOpening opening(scene, record.document, std::string());
    readOpeningFiles(scene, opening);
    std::vector<SceneObject> resolved = opening.objects(counts);
    const std::size_t recovered = resolved.size();
    history.recoverScene(scene, std::move(resolved), record.document.background, "recover unsaved work",
                         record.sceneFile);
    applyView(record.document.view, camera);
    const std::string of = record.sceneFile.empty() ? "an untitled scene" : record.sceneFile;
    postOpenedSummary("Recovered the unsaved work of " + of, recovered, counts);
}

std::string recoveryText(const Scene& scene, const History& history, const Camera& camera) {
    std::vector<std::string> left_out;
    // An empty folder: every file by its absolute path, as the recovery file lies apart.
    return writeRecoveryText(RecoveryRecord{history.sceneFile(), currentSceneDocument(scene, camera, "", left_out)});
}

void openFileArgument(Scene& scene, History& history, Camera& camera, const FileArgument& file, ObjectId& last_added) {
    switch (file.kind) {
    case FileArgumentKind::Scene:
        openSceneFile(scene, history, camera, file.path);
        last_added = kNoObject;
        break;
    case FileArgumentKind::Mesh:
        last_added = isGltfPath(file.path) ? addGltfObjects(scene, history, file.path)
                                           : addMeshObject(scene, history, file.path);
        break;
    case FileArgumentKind::Texture:
        textureObject(scene, history, last_added, file.path);
        break;
    }
}

void openFileArguments(Scene& scene, History& history, Camera& camera, const FileArguments& arguments) {
    for (const std::string& problem : arguments.problems) postMessage(MessageKind::Warning, problem);
    ObjectId last_added = kNoObject;
    for (const FileArgument& file : arguments.files) openFileArgument(scene, history, camera, file, last_added);
}
