#include "app/file_requests.h"

#include <filesystem>
#include <sstream>
#include <string>

#include "app/messages.h"
#include "app/scene.h"
#include "app/scene_image.h"
#include "app/scene_io.h"
#include "filedialog/file_dialog.h"
#include "gpu/obj_parser.h"
#include "gpu/png_decoder.h"

namespace {

// Each request offers its own extension first and starts on it, so a plain "Ok" never
// hands an OBJ file to the PNG loader or the reverse; the other stays one click away.
const char kMeshFilters[] = ".obj\0.png\0";
const char kTextureFilters[] = ".png\0.obj\0";
const char kSceneFilters[] = ".json\0";
const char kImageFilters[] = ".png\0";

// Why the texture loader gave nothing. The loader itself stays silent, so the file is
// looked at once more, with the loader's limits: only on failure, and a refusal from the
// header costs nothing.
std::string textureFailureReason(const std::string& path) {
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    const PngLimits limits{static_cast<std::uint32_t>(max_side > 0 ? max_side : 0), kMaxImagePixels};
    const DecodedPng image = decodePngFile(path, limits);
    std::ostringstream reason;
    switch (image.status) {
    case PngStatus::Unreadable:
        reason << "not a readable regular file of at most 1 GiB";
        break;
    case PngStatus::NotPng:
        reason << "not a PNG image";
        break;
    case PngStatus::TooLarge:
        reason << "refused, its header declares " << image.width << "x" << image.height << " pixels, more than "
               << limits.maxSide << " a side or " << limits.maxPixels << " in all";
        break;
    case PngStatus::Corrupt:
        reason << "the " << image.width << "x" << image.height << " image in it is damaged or cut short";
        break;
    case PngStatus::Decoded:
        reason << "not a readable PNG image";
        break;
    }
    return reason.str();
}

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// 0-based texture slot for the chosen file, loading it when its name is new; -1 when
// the file cannot be used or the table is full.
int textureSlotFor(const FileDialog& dialog) {
    const int found = findTextureIndex(dialog.fileName());
    if (found != -1) return found;
    return loadTextureFile(dialog.filePathName());
}

// 0-based mesh slot for the chosen file, loading it when its name is new; -1 when the
// file cannot be used or the table is full.
int meshSlotFor(const FileDialog& dialog) {
    const int found = findMeshIndex(dialog.fileName());
    if (found != -1) return found;
    return loadMeshFile(dialog.filePathName());
}

void serveTextureRequest(const FileDialog& dialog) {
    // Dismissing the dialog changes nothing; neither does a choice for an object deleted
    // while the dialog was open.
    if (!dialog.isOk || textureTarget < 1 || textureTarget > objectCount) return;
    SceneObject& target = objects[textureTarget - 1];
    const int slot = textureSlotFor(dialog);
    if (slot == -1) return;
    target.textureId = slot + 1;
    target.hasTexture = true;
}

void serveMeshRequest(const FileDialog& dialog) {
    if (!dialog.isOk) return;
    // Checked before the file is read, so a full scene never loads a mesh it cannot show.
    if (!tableHasRoom(objectCount, "object")) return;
    const int slot = meshSlotFor(dialog);
    if (slot == -1) return;
    SceneObject object;
    object.meshId = slot + 1;
    object.name = meshNames[slot];
    appendObject(object);
}

// The requests the one dialog serves, in the order they are served when several wait.
enum class DialogRequest { None, Texture, Mesh, OpenScene, SaveScene, SaveImage };

// What the dialog was last opened for; a name typed for one kind means nothing to another.
DialogRequest lastOpenedFor = DialogRequest::None;

DialogRequest pendingRequest() {
    if (loadTextureRequested) return DialogRequest::Texture;
    if (loadMeshRequested) return DialogRequest::Mesh;
    if (openSceneRequested) return DialogRequest::OpenScene;
    if (saveSceneRequested) return DialogRequest::SaveScene;
    if (saveImageRequested) return DialogRequest::SaveImage;
    return DialogRequest::None;
}

const char* filtersFor(DialogRequest request) {
    switch (request) {
    case DialogRequest::Texture:
        return kTextureFilters;
    case DialogRequest::OpenScene:
    case DialogRequest::SaveScene:
        return kSceneFilters;
    case DialogRequest::SaveImage:
        return kImageFilters;
    default:
        return kMeshFilters;
    }
}

// A name to start from when saving, so "Ok" alone does something sensible.
const char* defaultNameFor(DialogRequest request) {
    if (request == DialogRequest::SaveScene) return "scene.json";
    if (request == DialogRequest::SaveImage) return "scene.png";
    return "";
}

// Sets the dialog up for a new opening: the request's own first filter and, when the
// last opening was for another kind, an empty name field. The dialog keeps its filter and
// name for the life of the process otherwise.
void prepareOpening(DialogRequest request) {
    FileDialog& dialog = FileDialog::instance();
    filterIndex = 0;
    dialog.selectedFilter = filtersFor(request); // the list's first item
    if (request != lastOpenedFor) {
        fileNameBuffer[0] = '\0';
        dialog.selectedFileName.clear();
    }
    lastOpenedFor = request;
}

void serveRequest(DialogRequest request, const FileDialog& dialog) {
    switch (request) {
    case DialogRequest::Texture:
        serveTextureRequest(dialog);
        loadTextureRequested = false;
        break;
    case DialogRequest::Mesh:
        serveMeshRequest(dialog);
        loadMeshRequested = false;
        break;
    case DialogRequest::OpenScene:
        if (dialog.isOk) openSceneFile(dialog.filePathName());
        openSceneRequested = false;
        break;
    case DialogRequest::SaveScene:
        if (dialog.isOk) saveSceneFile(dialog.filePathName());
        saveSceneRequested = false;
        break;
    case DialogRequest::SaveImage:
        // The picture is taken from the next frame's scene, before the GUI is drawn over it.
        if (dialog.isOk) requestSceneImage(dialog.filePathName());
        saveImageRequested = false;
        break;
    case DialogRequest::None:
        break;
    }
}

} // namespace

std::string sourcePathOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (!error) return resolved.string();
    return std::filesystem::absolute(path, error).lexically_normal().string();
}

int loadTextureFile(const std::string& path) {
    if (!tableHasRoom(textureCount, "texture")) return -1;
    const Texture2D texture = loadTexture2D(path);
    if (texture.id == 0) {
        postMessage(MessageKind::Error, "Could not load the texture " + path + ": " + textureFailureReason(path));
        return -1;
    }
    return appendTexture(fileNameOf(path), texture, sourcePathOf(path));
}

int loadMeshFile(const std::string& path) {
    if (!tableHasRoom(meshCount, "mesh")) return -1;
    const Mesh mesh = loadObjMesh(path);
    if (mesh.indexCount == 0) {
        // The loader stays silent; reading the file again says why, on failure only.
        postMessage(MessageKind::Error,
                    "Could not load the mesh " + path + ": " + describeEmptyObj(parseObjFile(path)));
        return -1;
    }
    return appendMesh(fileNameOf(path), mesh, sourcePathOf(path));
}

// The dialog is open only while a request waits for it, so the flags say it all.
bool fileRequestPending() { return pendingRequest() != DialogRequest::None; }

void handleFileDialog() {
    const DialogRequest request = pendingRequest();
    if (request == DialogRequest::None) return;
    FileDialog& dialog = FileDialog::instance();
    if (!dialog.isOpen()) prepareOpening(request);
    if (!dialog.show("Choose File", filtersFor(request), ".", defaultNameFor(request))) return;
    // One request is served per closing; any other still pending shows the dialog again
    // from the next frame on.
    serveRequest(request, dialog);
}
