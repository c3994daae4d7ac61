#include "app/file_requests.h"

#include <string>
#include <utility>

#include "app/file_loads.h"
#include "app/scene_uploads.h"
#include "filedialog/file_dialog.h"
#include "formats/file_identity.h"

namespace {

using DialogRequest = FileRequests::DialogRequest;

// Each request offers its own extensions first and starts on the first, so a plain "Ok"
// never hands an OBJ file to the image loader or the reverse; the others stay one click
// away.
const char kMeshFilters[] = ".obj\0.gltf\0.glb\0.png\0.jpg\0.jpeg\0";
const char kTextureFilters[] = ".png\0.jpg\0.jpeg\0.obj\0";
const char kSceneFilters[] = ".json\0";
const char kImageFilters[] = ".png\0";
const char kGltfExportFilters[] = ".glb\0";

const char* filtersFor(DialogRequest request) {
    switch (request) {
    case DialogRequest::Texture:
        return kTextureFilters;
    case DialogRequest::OpenScene:
    case DialogRequest::SaveScene:
        return kSceneFilters;
    case DialogRequest::SaveImage:
        return kImageFilters;
    case DialogRequest::ExportGltf:
        return kGltfExportFilters;
    default:
        return kMeshFilters;
    }
}

// A name to start from when saving, so "Ok" alone does something sensible.
std::string defaultNameFor(DialogRequest request, const std::string& scene_name) {
    if (request == DialogRequest::SaveScene) return scene_name;
    if (request == DialogRequest::SaveImage) return "scene.png";
    if (request == DialogRequest::ExportGltf) return "scene.glb";
    return "";
}

void startLoad(LoadRunner& loads, LoadKind kind, const ResolvedFile& file, const FileDialog& dialog,
               ObjectId target_object, LoadReader reader) {
    loads.start(kind, file, dialog.fileName(), target_object, std::move(reader));
}

void serveTextureRequest(const FileDialog& dialog, ObjectId texture_target, Scene& scene, History& history,
                         LoadRunner& loads) {
    // Dismissing the dialog changes nothing; neither does a choice for an object deleted
    // while the dialog was open.
    if (!dialog.isOk() || scene.find(texture_target) == nullptr) return;
    // Only the very file read before is reused: another folder's file of the same name,
    // or this one changed on disk since, is read anew.
    const ResolvedFile file = resolveFile(dialog.filePathName());
    if (const TextureRef found = scene.textures.findSource(file.identity)) {
        useTexture(scene, history, texture_target, found);
        return;
    }
    // The GL's limit is asked here, on the GUI thread, for the reader to check against.
    const ImageLimits limits = textureLimits();
    startLoad(loads, LoadKind::Texture, file, dialog, texture_target,
              [path = file.path, limits](LoadProgress& progress) { return readTextureFile(path, limits, progress); });
}

void serveMeshRequest(const FileDialog& dialog, Scene& scene, History& history, LoadRunner& loads) {
    if (!dialog.isOk()) return;
    const ResolvedFile file = resolveFile(dialog.filePathName());
    if (const MeshRef found = scene.meshes.findSource(file.identity)) {
        addObjectOfMesh(scene, history, found);
        return;
    }
    const ImageLimits limits = textureLimits();
    startLoad(loads, LoadKind::Mesh, file, dialog, kNoObject,
              [path = file.path, limits](LoadProgress& progress) { return readModelFile(path, progress, limits); });
}

} // namespace

void FileRequests::requestTexture(ObjectId object) {
    loadTextureRequested = true;
    textureTarget = object;
}

FileRequests::DialogRequest FileRequests::pendingRequest() const {
    if (loadTextureRequested) return DialogRequest::Texture;
    if (loadMeshRequested) return DialogRequest::Mesh;
    if (openSceneRequested) return DialogRequest::OpenScene;
    if (saveSceneRequested) return DialogRequest::SaveScene;
    if (saveImageRequested) return DialogRequest::SaveImage;
    if (exportGltfRequested) return DialogRequest::ExportGltf;
    return DialogRequest::None;
}

std::optional<FileRequests::FileChoice> FileRequests::serveRequest(DialogRequest request, const FileDialog& dialog,
                                                                   Scene& scene, History& history, LoadRunner& loads) {
    switch (request) {
    case DialogRequest::Texture:
        serveTextureRequest(dialog, textureTarget, scene, history, loads);
        loadTextureRequested = false;
        return std::nullopt;
    case DialogRequest::Mesh:
        serveMeshRequest(dialog, scene, history, loads);
        loadMeshRequested = false;
        return std::nullopt;
    case DialogRequest::OpenScene:
        openSceneRequested = false;
        break;
    case DialogRequest::SaveScene:
        saveSceneRequested = false;
        break;
    case DialogRequest::SaveImage:
        saveImageRequested = false;
        break;
    case DialogRequest::ExportGltf:
        exportGltfRequested = false;
        break;
    case DialogRequest::None:
        return std::nullopt;
    }
    return FileChoice{request, dialog.isOk(), dialog.isOk() ? dialog.filePathName() : std::string()};
}

void FileRequests::dropRequests() {
    loadMeshRequested = loadTextureRequested = openSceneRequested = saveSceneRequested = saveImageRequested =
        exportGltfRequested = false;
    textureTarget = kNoObject;
}

// The dialog is open only while a request waits for it; a running load keeps the next
// request waiting too.
bool FileRequests::pending(const LoadRunner& loads) const {
    return pendingRequest() != DialogRequest::None || loads.inProgress();
}

std::optional<FileRequests::FileChoice> FileRequests::showDialog(Scene& scene, History& history, LoadRunner& loads) {
    // Requests made before a load started wait for it, so the dialog never offers a
    // second load while one runs.
    if (loads.inProgress()) return std::nullopt;
    const DialogRequest request = pendingRequest();
    if (request == DialogRequest::None) {
        shownFor_ = DialogRequest::None;
        return std::nullopt;
    }
    FileDialog& dialog = FileDialog::instance();
    // Each opening starts on the request's own first filter. The dialog keeps the name
    // typed when an opening asks what the last one asked, and no two kinds of request
    // ask the same (each offers its own filters or proposes its own name): a name typed
    // for one kind is forgotten by the next of another. A dialog left open for a request
    // that was dropped starts again for this one.
    if (!dialog.isOpen() || shownFor_ != request)
        dialog.open(filtersFor(request), defaultNameFor(request, proposedSceneName));
    shownFor_ = request;
    if (!dialog.show("Choose File")) return std::nullopt;
    shownFor_ = DialogRequest::None;
    // One request is served per closing; any other still pending shows the dialog again
    // from the next frame on.
    return serveRequest(request, dialog, scene, history, loads);
}
