#include "app/scene_io.h"

#include <filesystem>
#include <map>

#include "formats/atomic_file.h"
#include "app/file_requests.h"
#include "app/messages.h"
#include "scene/scene.h"
#include "scene/view.h"

namespace {

namespace fs = std::filesystem;

std::string folderOf(const std::string& path) { return fs::path(sourcePathOf(path)).parent_path().string(); }

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

std::string plural(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

SceneFileView currentView() {
    SceneFileView view;
    view.fov = fov;
    view.yaw = yaw;
    view.pitch = pitch;
    view.cameraTarget = lookAtPoint;
    view.cameraDistance = cameraDistance;
    return view;
}

void applyView(const SceneFileView& view) {
    fov = view.fov;
    yaw = view.yaw;
    pitch = view.pitch;
    // What orbiting with the mouse would have left for this yaw and pitch.
    sceneRotation = glm::vec3(-pitch, yaw, 0.0f);
    lookAtPoint = view.cameraTarget;
    cameraDistance = view.cameraDistance;
}

std::string textureReferenceOf(const SceneObject& object, const std::string& sceneFolder) {
    if (!object.hasTexture || object.textureId < 1 || object.textureId > textureCount) return "";
    const std::string& path = texturePaths[object.textureId - 1];
    return path.empty() ? "" : referenceForPath(path, sceneFolder);
}

// Table slots for the files of one opening. A file that failed is tried and reported
// once, however many objects use it.
class SlotResolver {
public:
    explicit SlotResolver(std::string folder) : sceneFolder(std::move(folder)) {}

    // The scene sums up its files in one line; they load without a line each.
    int mesh(const std::string& reference) {
        return resolve(reference, meshSlots, findMeshPath, [](const std::string& path) { return loadMeshFile(path); });
    }
    int texture(const std::string& reference) {
        return resolve(reference, textureSlots, findTexturePath,
                       [](const std::string& path) { return loadTextureFile(path); });
    }

private:
    using Find = int (*)(const std::string&);
    using Load = int (*)(const std::string&);

    int resolve(const std::string& reference, std::map<std::string, int>& known, Find find, Load load) {
        const auto seen = known.find(reference);
        if (seen != known.end()) return seen->second;
        int slot = -1;
        if (isBuiltinReference(reference)) {
            slot = find(reference);
            if (slot == -1) postMessage(MessageKind::Error, "The built-in " + reference + " is not loaded");
        } else {
            const std::string path = pathForReference(reference, sceneFolder);
            slot = find(sourcePathOf(path));
            if (slot == -1) slot = load(path);
        }
        known[reference] = slot;
        return slot;
    }

    std::string sceneFolder;
    std::map<std::string, int> meshSlots;
    std::map<std::string, int> textureSlots;
};

struct OpenedCounts {
    std::size_t leftOut = 0;
    std::size_t untextured = 0;
};

std::vector<SceneObject> resolveObjects(const SceneDocument& document, const std::string& sceneFolder,
                                        OpenedCounts& counts) {
    SlotResolver slots(sceneFolder);
    std::vector<SceneObject> resolved;
    for (const SceneFileObject& entry : document.objects) {
        const int mesh = slots.mesh(entry.mesh);
        if (mesh == -1) {
            ++counts.leftOut;
            continue;
        }
        SceneObject object;
        object.name = entry.name;
        object.meshId = mesh + 1;
        object.color = entry.color;
        object.translation = entry.translation;
        object.rotation = entry.rotation;
        object.scale = entry.scale;
        if (!entry.texture.empty()) {
            const int texture = slots.texture(entry.texture);
            if (texture == -1) {
                ++counts.untextured;
            } else {
                object.hasTexture = true;
                object.textureId = texture + 1;
            }
        }
        resolved.push_back(object);
    }
    return resolved;
}

void replaceScene(const SceneDocument& document, const std::vector<SceneObject>& resolved) {
    objectCount = 0;
    for (const SceneObject& object : resolved) appendObject(object);
    backgroundColor = ImVec4(document.background.x, document.background.y, document.background.z, 1.0f);
    applyView(document.view);
}

// 0-based slot for a mesh or texture given by path, reusing one loaded from that file.
int meshSlotForPath(const std::string& path, LoadedLine line = LoadedLine::Unsaid) {
    const int found = findMeshPath(sourcePathOf(path));
    return found != -1 ? found : loadMeshFile(path, line);
}

int textureSlotForPath(const std::string& path, LoadedLine line = LoadedLine::Unsaid) {
    const int found = findTexturePath(sourcePathOf(path));
    return found != -1 ? found : loadTextureFile(path, line);
}

// Adds an object for a mesh argument; its 0-based index, or -1.
int addMeshObject(const std::string& path) {
    // Checked before the file is read, so a full scene never loads a mesh it cannot show.
    if (!tableHasRoom(objectCount, "object")) return -1;
    // A file given alone says it loaded, as one chosen in the dialog does.
    const int slot = meshSlotForPath(path, LoadedLine::Said);
    if (slot == -1) return -1;
    SceneObject object;
    object.meshId = slot + 1;
    object.name = fileNameOf(path);
    return appendObject(object);
}

void textureObject(int objectIndex, const std::string& path) {
    if (objectIndex == -1) {
        postMessage(MessageKind::Warning, "Skipped " + path + ": the object of the .obj before it was not added");
        return;
    }
    const int slot = textureSlotForPath(path, LoadedLine::Said);
    if (slot == -1) return;
    objects[objectIndex].textureId = slot + 1;
    objects[objectIndex].hasTexture = true;
}

} // namespace

SceneDocument currentSceneDocument(const std::string& sceneFolder, std::vector<std::string>& leftOut) {
    SceneDocument document;
    document.background = glm::vec3(backgroundColor.x, backgroundColor.y, backgroundColor.z);
    document.view = currentView();
    for (int i = 0; i < objectCount; ++i) {
        const SceneObject& object = objects[i];
        const bool meshKnown = object.meshId >= 1 && object.meshId <= meshCount && !meshPaths[object.meshId - 1].empty();
        if (!meshKnown) {
            leftOut.push_back(object.name);
            continue;
        }
        SceneFileObject entry;
        entry.name = object.name;
        entry.mesh = referenceForPath(meshPaths[object.meshId - 1], sceneFolder);
        entry.texture = textureReferenceOf(object, sceneFolder);
        entry.color = object.color;
        entry.translation = object.translation;
        entry.rotation = object.rotation;
        entry.scale = object.scale;
        document.objects.push_back(entry);
    }
    return document;
}

void saveSceneFile(const std::string& path) {
    std::vector<std::string> leftOut;
    const SceneDocument document = currentSceneDocument(folderOf(path), leftOut);
    for (const std::string& name : leftOut)
        postMessage(MessageKind::Warning, "The object " + name + " is not saved: where its mesh came from is not known");
    const std::string failure = saveFileAtomically(path, writeSceneText(document));
    if (!failure.empty()) {
        postMessage(MessageKind::Error, "Could not save the scene to " + path + ": " + failure);
        return;
    }
    postMessage(MessageKind::Info, "Saved the scene to " + path + ": " + plural(document.objects.size(), "object"));
}

void openSceneFile(const std::string& path) {
    const SceneReadResult read = readSceneFile(path);
    if (!read.document) {
        postMessage(MessageKind::Error, "Could not open the scene " + path + ": " + read.error);
        return;
    }
    OpenedCounts counts;
    const std::vector<SceneObject> resolved = resolveObjects(*read.document, folderOf(path), counts);
    replaceScene(*read.document, resolved);

    std::string summary = "Opened the scene " + path + ": " + plural(resolved.size(), "object");
    if (counts.leftOut > 0) summary += "; " + plural(counts.leftOut, "object") + " left out, their mesh not loaded";
    if (counts.untextured > 0) summary += "; " + plural(counts.untextured, "object") + " without their texture";
    const bool whole = counts.leftOut == 0 && counts.untextured == 0;
    postMessage(whole ? MessageKind::Info : MessageKind::Warning, summary);
}

void openFileArguments(const FileArguments& arguments) {
    for (const std::string& problem : arguments.problems) postMessage(MessageKind::Warning, problem);
    int lastAdded = -1;
    for (const FileArgument& file : arguments.files) {
        switch (file.kind) {
        case FileArgumentKind::Scene:
            openSceneFile(file.path);
            lastAdded = -1;
            break;
        case FileArgumentKind::Mesh:
            lastAdded = addMeshObject(file.path);
            break;
        case FileArgumentKind::Texture:
            textureObject(lastAdded, file.path);
            break;
        }
    }
}
