#include "app/file_requests.h"

#include <sstream>
#include <string>

#include "app/messages.h"
#include "app/scene.h"
#include "filedialog/file_dialog.h"
#include "gpu/mesh.h"
#include "gpu/obj_parser.h"
#include "gpu/png_decoder.h"

namespace {

// Both extensions are offered for both requests, ".obj" first.
const char kFilters[] = ".obj\0.png\0";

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
        if (image.damage != nullptr) reason << " (" << image.damage << ")";
        break;
    case PngStatus::Decoded:
        reason << "not a readable PNG image";
        break;
    }
    return reason.str();
}

// 0-based texture slot for the chosen file: the texture already read from this very
// file (same canonical path, size and modification time), else the file loaded anew; -1
// when the file cannot be used or the table is full.
int textureSlotFor(const FileDialog& dialog) {
    const std::string path = dialog.filePathName();
    const FileIdentity source = identifyFile(path);
    const int found = findTextureSource(source);
    if (found != -1) return found;
    if (!tableHasRoom(textureCount, "texture")) return -1;

    const Texture2D texture = loadTexture2D(path);
    if (texture.id == 0) {
        postMessage(MessageKind::Error, "Could not load the texture " + path + ": " + textureFailureReason(path));
        return -1;
    }
    return appendTexture(dialog.fileName(), texture, source);
}

// 0-based mesh slot for the chosen file: the mesh already read from this very file, else
// the file loaded anew, saying so when it loads with faces dropped; -1 when the file
// cannot be used or the table is full.
int meshSlotFor(const FileDialog& dialog) {
    const std::string path = dialog.filePathName();
    const FileIdentity source = identifyFile(path);
    const int found = findMeshSource(source);
    if (found != -1) return found;
    if (!tableHasRoom(meshCount, "mesh")) return -1;

    ObjGeometry geometry = parseObjFile(path);
    if (geometry.indices.empty()) {
        postMessage(MessageKind::Error, "Could not load the mesh " + path + ": " + describeEmptyObj(geometry));
        return -1;
    }
    const std::string skipped = describeSkippedFaces(geometry);
    const int slot = appendMesh(dialog.fileName(), uploadMesh(std::move(geometry)), source);
    if (!skipped.empty()) postMessage(MessageKind::Warning, "Loaded " + path + ": " + skipped);
    return slot;
}

void serveTextureRequest(const FileDialog& dialog) {
    SceneObject& target = objects[textureTarget - 1];
    if (!dialog.isOk) {
        // Dismissing the dialog switches the texture off.
        target.hasTexture = false;
        return;
    }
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

} // namespace

void handleFileDialog() {
    if (!loadMeshRequested && !loadTextureRequested) return;
    FileDialog& dialog = FileDialog::instance();
    if (!dialog.show("Choose File", kFilters, ".", "")) return;

    // A pending texture request is served first; the mesh request, if any, shows the
    // dialog again from the next frame on.
    if (loadTextureRequested) {
        serveTextureRequest(dialog);
        loadTextureRequested = false;
        return;
    }
    serveMeshRequest(dialog);
    loadMeshRequested = false;
}
