/*
 * Turns the live scene into a scene document and back, and opens the files given as arguments.
 * Saving writes meshes and textures as references made for the scene file's folder. Opening reads
 * the whole document, resolves its references to library entries, loading files where none match,
 * and only then replaces the objects, background and camera view, so a scene that cannot be read
 * leaves the current one in place. Objects refer to meshes and textures by library index, so
 * resolved objects fit only the scene they were resolved for.
 */
#include "app/scene_io.h"

#include <filesystem>
#include <map>
#include <optional>

#include "app/messages.h"
#include "app/synchronous_loads.h"
#include "formats/atomic_file.h"

namespace {

namespace fs = std::filesystem;

// Saving and opening both take the folder from here, so references are read against the same base
// they were written for.
std::string folderOf(const ResolvedFile& file) { return fs::path(file.sourcePath).parent_path().string(); }

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// A count of 1 gives "1 object"; 0 and 2 give "0 objects" and "2 objects".
std::string plural(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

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

// An empty result stands for no texture. On opening, resolveObjects skips the lookup for it and
// does not count the object as untextured.
std::string textureReferenceOf(const Scene& scene, const SceneObject& object, const std::string& scene_folder) {
    if (!scene.textures.has(object.texture)) return "";
    const std::string& path = scene.textures[object.texture].reference;
    return path.empty() ? "" : referenceForPath(path, scene_folder);
}

using LoadFile = std::optional<int> (*)(Scene&, const ResolvedFile&, LoadedLine);

// The library entry for a file, reusing one loaded from that very file; nothing after
// saying why the file cannot be used.
template <typename Handle>
std::optional<int> reusedOrLoaded(Scene& scene, const Library<Handle>& library, LoadFile load, const ResolvedFile& file,
                                  LoadedLine line = LoadedLine::Unsaid) {
    // A match returns before load is called, so nothing is posted for a reused file, even when
    // line is Said.
    const int found = library.findSource(file.identity);
    if (found != -1) return found;
    return load(scene, file, line);
}

// Library entries for the files of one opening. A file that failed is tried and reported
// once, however many objects use it.
class EntryResolver {
public:
    EntryResolver(Scene& scene, std::string folder) : scene_(scene), sceneFolder_(std::move(folder)) {}

    // The scene sums up its files in one line; they load without a line each.
    std::optional<int> mesh(const std::string& reference) {
        return resolve(reference, meshEntries_, scene_.meshes, loadMeshFile);
    }
    std::optional<int> texture(const std::string& reference) {
        return resolve(reference, textureEntries_, scene_.textures, loadTextureFile);
    }

private:
    using KnownEntries = std::map<std::string, std::optional<int>>;

    // known remembers the outcome for each reference text, with an empty optional recording a
    // failure. If two objects name the same broken file, the first lookup tries and reports it,
    // and the second returns the stored failure without a word. Another spelling of a loaded file
    // is a new key here, but can still be matched by its identity in reusedOrLoaded.
    template <typename Handle>
    std::optional<int> resolve(const std::string& reference, KnownEntries& known, const Library<Handle>& library,
                               LoadFile load) {
        const auto seen = known.find(reference);
        if (seen != known.end()) return seen->second;
        // Built-in references are looked up in the library by name and never go through path
        // resolution or load.
        const std::optional<int> index =
            isBuiltinReference(reference)
                ? builtinEntry(library, reference)
                : reusedOrLoaded(scene_, library, load, resolveFile(pathForReference(reference, sceneFolder_)));
        // Stored for failures too; otherwise each object using a bad file would try and report it
        // again.
        known[reference] = index;
        return index;
    }

    template <typename Handle>
    static std::optional<int> builtinEntry(const Library<Handle>& library, const std::string& reference) {
        // A built-in is not loaded on demand: one missing from the library counts as a failure,
        // like a file that could not be read.
        const int found = library.findBuiltin(reference);
        if (found != -1) return found;
        postMessage(MessageKind::Error, "The built-in " + reference + " is not loaded");
        return std::nullopt;
    }

    Scene& scene_;
    std::string sceneFolder_;
    KnownEntries meshEntries_;
    KnownEntries textureEntries_;
};

// What an opening could not bring in. With three objects, one whose mesh fails and another whose
// texture fails, two objects are opened, leftOut is 1 and untextured is 1.
struct OpenedCounts {
    std::size_t leftOut = 0;
    std::size_t untextured = 0;
};

// Gathers the objects in document order in a vector of their own, so the scene's present objects
// stay until replaceScene swaps them.
std::vector<SceneObject> resolveObjects(Scene& scene, const SceneDocument& document, const std::string& scene_folder,
                                        OpenedCounts& counts) {
    EntryResolver entries(scene, scene_folder);
    std::vector<SceneObject> resolved;
    for (const SceneFileObject& entry : document.objects) {
        const std::optional<int> mesh = entries.mesh(entry.mesh);
        if (!mesh) {
            ++counts.leftOut;
            // Leaves before the texture is looked up, so a texture used only by left-out objects
            // is not loaded, and such an object is not counted as untextured as well.
            continue;
        }
        SceneObject object;
        object.name = entry.name;
        object.mesh = *mesh;
        object.color = entry.color;
        object.translation = entry.translation;
        object.rotation = entry.rotation;
        object.scale = entry.scale;
        if (!entry.texture.empty()) {
            const std::optional<int> texture = entries.texture(entry.texture);
            if (texture) {
                object.texture = *texture;
            } else {
                // The object is kept with the texture value it was constructed with; only a
                // missing mesh drops it.
                ++counts.untextured;
            }
        }
        resolved.push_back(object);
    }
    return resolved;
}

// The mesh and texture indexes in resolved must belong to this scene's libraries, which are left
// as they are here.
void replaceScene(Scene& scene, Camera& camera, const SceneDocument& document, std::vector<SceneObject> resolved) {
    scene.objects = std::move(resolved);
    scene.background = document.background;
    applyView(document.view, camera);
}

// Adds an object for a mesh argument; its index, or nothing after saying why not.
std::optional<int> addMeshObject(Scene& scene, const std::string& path) {
    // A file given alone says it loaded, as one chosen in the dialog does.
    const std::optional<int> mesh =
        reusedOrLoaded(scene, scene.meshes, loadMeshFile, resolveFile(path), LoadedLine::Said);
    if (!mesh) return std::nullopt;
    SceneObject object;
    object.mesh = *mesh;
    object.name = fileNameOf(path);
    return scene.addObject(object);
}

// object_index is the object added by the latest mesh argument, or empty when there is none to
// texture.
void textureObject(Scene& scene, std::optional<int> object_index, const std::string& path) {
    if (!object_index) {
        postMessage(MessageKind::Warning, "Skipped " + path + ": the object of the .obj before it was not added");
        return;
    }
    const std::optional<int> texture =
        reusedOrLoaded(scene, scene.textures, loadTextureFile, resolveFile(path), LoadedLine::Said);
    // The load has already said why it failed; the object stays in the scene as it was.
    if (!texture) return;
    scene.objects[static_cast<std::size_t>(*object_index)].texture = *texture;
}

} // namespace

// Only builds the document: the scene is not changed and nothing is posted. Names of objects whose
// mesh has no reference are appended to left_out, for the caller to report.
SceneDocument currentSceneDocument(const Scene& scene, const Camera& camera, const std::string& scene_folder,
                                   std::vector<std::string>& left_out) {
    SceneDocument document;
    document.background = scene.background;
    document.view = currentView(camera);
    for (const SceneObject& object : scene.objects) {
        // has() must come first, since it guards the indexing that follows.
        const bool mesh_known = scene.meshes.has(object.mesh) && !scene.meshes[object.mesh].reference.empty();
        if (!mesh_known) {
            left_out.push_back(object.name);
            continue;
        }
        SceneFileObject entry;
        entry.name = object.name;
        entry.mesh = referenceForPath(scene.meshes[object.mesh].reference, scene_folder);
        entry.texture = textureReferenceOf(scene, object, scene_folder);
        entry.color = object.color;
        entry.translation = object.translation;
        entry.rotation = object.rotation;
        entry.scale = object.scale;
        document.objects.push_back(entry);
    }
    return document;
}

// Left-out objects are warned about before the write, so those lines appear even if the write then
// fails. The final count is taken from the document: five objects with one left out are reported
// as "4 objects".
void saveSceneFile(const Scene& scene, const Camera& camera, const std::string& path) {
    std::vector<std::string> left_out;
    const SceneDocument document = currentSceneDocument(scene, camera, folderOf(resolveFile(path)), left_out);
    for (const std::string& name : left_out)
        postMessage(MessageKind::Warning,
                    "The object " + name + " is not saved: where its mesh came from is not known");
    const SaveResult saved = saveFileAtomically(path, writeSceneText(document));
    if (!saved.saved()) {
        postMessage(MessageKind::Error, "Could not save the scene to " + path + ": " + describeSave(saved));
        return;
    }
    postMessage(MessageKind::Info, "Saved the scene to " + path + ": " + plural(document.objects.size(), "object"));
}

void openSceneFile(Scene& scene, Camera& camera, const std::string& path) {
    const ResolvedFile scene_file = resolveFile(path);
    const SceneReadResult read = readSceneFile(scene_file.path);
    // Returns before anything is resolved or replaced, so the current scene and camera are
    // untouched.
    if (!read.document) {
        postMessage(MessageKind::Error, "Could not open the scene " + path + ": " + describeSceneRead(read));
        return;
    }
    OpenedCounts counts;
    std::vector<SceneObject> resolved = resolveObjects(scene, *read.document, folderOf(scene_file), counts);
    // Counted now because the vector is moved from on the next line.
    const std::size_t opened = resolved.size();
    replaceScene(scene, camera, *read.document, std::move(resolved));

    std::string summary = "Opened the scene " + path + ": " + plural(opened, "object");
    if (counts.leftOut > 0) summary += "; " + plural(counts.leftOut, "object") + " left out, their mesh not loaded";
    if (counts.untextured > 0) summary += "; " + plural(counts.untextured, "object") + " without their texture";
    // A scene that opened with anything missing is summed up as a warning, even though its
    // remaining objects are in place.
    const bool whole = counts.leftOut == 0 && counts.untextured == 0;
    postMessage(whole ? MessageKind::Info : MessageKind::Warning, summary);
}

// Takes the files in the order given, since a texture goes to the object of the mesh before it.
// For a.obj b.png c.png, both textures are applied to the object of a.obj, and c.png is the one it
// ends up with.
void openFileArguments(Scene& scene, Camera& camera, const FileArguments& arguments) {
    for (const std::string& problem : arguments.problems) postMessage(MessageKind::Warning, problem);
    std::optional<int> last_added;
    for (const FileArgument& file : arguments.files) {
        switch (file.kind) {
        case FileArgumentKind::Scene:
            openSceneFile(scene, camera, file.path);
            // Opening a scene replaces the objects, so an index kept from before could name a
            // different one.
            last_added.reset();
            break;
        case FileArgumentKind::Mesh:
            // Assigned on failure too: a texture after a mesh that failed is then skipped with a
            // warning instead of landing on an earlier object.
            last_added = addMeshObject(scene, file.path);
            break;
        case FileArgumentKind::Texture:
            textureObject(scene, last_added, file.path);
            break;
        }
    }
}
