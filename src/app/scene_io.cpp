#include "app/scene_io.h"

#include <filesystem>
#include <map>

#include "app/messages.h"
#include "app/synchronous_loads.h"
#include "formats/atomic_file.h"

namespace {

namespace fs = std::filesystem;

std::string folderOf(const std::string& path) { return fs::path(sourcePathOf(path)).parent_path().string(); }

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

std::string plural(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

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

std::string textureReferenceOf(const Scene& scene, const SceneObject& object, const std::string& sceneFolder) {
    if (!scene.textures.has(object.texture)) return "";
    const std::string& path = scene.textures[object.texture].reference;
    return path.empty() ? "" : referenceForPath(path, sceneFolder);
}

using LoadFile = int (*)(Scene&, const std::string&, LoadedLine);

// The library entry for a file given by path, reusing one loaded from that very file.
template <typename Handle>
int entryForPath(Scene& scene, const Library<Handle>& library, LoadFile load, const std::string& path,
                 LoadedLine line = LoadedLine::Unsaid) {
    const int found = library.findReference(sourcePathOf(path));
    return found != -1 ? found : load(scene, path, line);
}

// Library entries for the files of one opening. A file that failed is tried and reported
// once, however many objects use it.
class EntryResolver {
public:
    EntryResolver(Scene& scene, std::string folder) : scene(scene), sceneFolder(std::move(folder)) {}

    // The scene sums up its files in one line; they load without a line each.
    int mesh(const std::string& reference) { return resolve(reference, meshEntries, scene.meshes, loadMeshFile); }
    int texture(const std::string& reference) {
        return resolve(reference, textureEntries, scene.textures, loadTextureFile);
    }

private:
    template <typename Handle>
    int resolve(const std::string& reference, std::map<std::string, int>& known, const Library<Handle>& library,
                LoadFile load) {
        const auto seen = known.find(reference);
        if (seen != known.end()) return seen->second;
        int index = -1;
        if (isBuiltinReference(reference)) {
            index = library.findReference(reference);
            if (index == -1) postMessage(MessageKind::Error, "The built-in " + reference + " is not loaded");
        } else {
            index = entryForPath(scene, library, load, pathForReference(reference, sceneFolder));
        }
        known[reference] = index;
        return index;
    }

    Scene& scene;
    std::string sceneFolder;
    std::map<std::string, int> meshEntries;
    std::map<std::string, int> textureEntries;
};

struct OpenedCounts {
    std::size_t leftOut = 0;
    std::size_t untextured = 0;
};

std::vector<SceneObject> resolveObjects(Scene& scene, const SceneDocument& document, const std::string& sceneFolder,
                                        OpenedCounts& counts) {
    EntryResolver entries(scene, sceneFolder);
    std::vector<SceneObject> resolved;
    for (const SceneFileObject& entry : document.objects) {
        const int mesh = entries.mesh(entry.mesh);
        if (mesh == -1) {
            ++counts.leftOut;
            continue;
        }
        SceneObject object;
        object.name = entry.name;
        object.mesh = mesh;
        object.color = entry.color;
        object.translation = entry.translation;
        object.rotation = entry.rotation;
        object.scale = entry.scale;
        if (!entry.texture.empty()) {
            const int texture = entries.texture(entry.texture);
            if (texture == -1) {
                ++counts.untextured;
            } else {
                object.texture = texture;
            }
        }
        resolved.push_back(object);
    }
    return resolved;
}

void replaceScene(Scene& scene, Camera& camera, const SceneDocument& document, std::vector<SceneObject> resolved) {
    scene.objects = std::move(resolved);
    scene.background = document.background;
    applyView(document.view, camera);
}

// Adds an object for a mesh argument; its index, or -1.
int addMeshObject(Scene& scene, const std::string& path) {
    // A file given alone says it loaded, as one chosen in the dialog does.
    const int mesh = entryForPath(scene, scene.meshes, loadMeshFile, path, LoadedLine::Said);
    if (mesh == -1) return -1;
    SceneObject object;
    object.mesh = mesh;
    object.name = fileNameOf(path);
    return scene.addObject(object);
}

void textureObject(Scene& scene, int objectIndex, const std::string& path) {
    if (objectIndex == -1) {
        postMessage(MessageKind::Warning, "Skipped " + path + ": the object of the .obj before it was not added");
        return;
    }
    const int texture = entryForPath(scene, scene.textures, loadTextureFile, path, LoadedLine::Said);
    if (texture == -1) return;
    scene.objects[static_cast<std::size_t>(objectIndex)].texture = texture;
}

} // namespace

SceneDocument currentSceneDocument(const Scene& scene, const Camera& camera, const std::string& sceneFolder,
                                   std::vector<std::string>& leftOut) {
    SceneDocument document;
    document.background = scene.background;
    document.view = currentView(camera);
    for (const SceneObject& object : scene.objects) {
        const bool meshKnown = scene.meshes.has(object.mesh) && !scene.meshes[object.mesh].reference.empty();
        if (!meshKnown) {
            leftOut.push_back(object.name);
            continue;
        }
        SceneFileObject entry;
        entry.name = object.name;
        entry.mesh = referenceForPath(scene.meshes[object.mesh].reference, sceneFolder);
        entry.texture = textureReferenceOf(scene, object, sceneFolder);
        entry.color = object.color;
        entry.translation = object.translation;
        entry.rotation = object.rotation;
        entry.scale = object.scale;
        document.objects.push_back(entry);
    }
    return document;
}

void saveSceneFile(const Scene& scene, const Camera& camera, const std::string& path) {
    std::vector<std::string> leftOut;
    const SceneDocument document = currentSceneDocument(scene, camera, folderOf(path), leftOut);
    for (const std::string& name : leftOut)
        postMessage(MessageKind::Warning, "The object " + name + " is not saved: where its mesh came from is not known");
    const SaveResult saved = saveFileAtomically(path, writeSceneText(document));
    if (!saved.saved()) {
        postMessage(MessageKind::Error, "Could not save the scene to " + path + ": " + describeSave(saved));
        return;
    }
    postMessage(MessageKind::Info, "Saved the scene to " + path + ": " + plural(document.objects.size(), "object"));
}

void openSceneFile(Scene& scene, Camera& camera, const std::string& path) {
    const SceneReadResult read = readSceneFile(path);
    if (!read.document) {
        postMessage(MessageKind::Error, "Could not open the scene " + path + ": " + describeSceneRead(read));
        return;
    }
    OpenedCounts counts;
    std::vector<SceneObject> resolved = resolveObjects(scene, *read.document, folderOf(path), counts);
    const std::size_t opened = resolved.size();
    replaceScene(scene, camera, *read.document, std::move(resolved));

    std::string summary = "Opened the scene " + path + ": " + plural(opened, "object");
    if (counts.leftOut > 0) summary += "; " + plural(counts.leftOut, "object") + " left out, their mesh not loaded";
    if (counts.untextured > 0) summary += "; " + plural(counts.untextured, "object") + " without their texture";
    const bool whole = counts.leftOut == 0 && counts.untextured == 0;
    postMessage(whole ? MessageKind::Info : MessageKind::Warning, summary);
}

void openFileArguments(Scene& scene, Camera& camera, const FileArguments& arguments) {
    for (const std::string& problem : arguments.problems) postMessage(MessageKind::Warning, problem);
    int lastAdded = -1;
    for (const FileArgument& file : arguments.files) {
        switch (file.kind) {
        case FileArgumentKind::Scene:
            openSceneFile(scene, camera, file.path);
            lastAdded = -1;
            break;
        case FileArgumentKind::Mesh:
            lastAdded = addMeshObject(scene, file.path);
            break;
        case FileArgumentKind::Texture:
            textureObject(scene, lastAdded, file.path);
            break;
        }
    }
}
