#include "app/file_requests.h"

#include <sstream>
#include <string>

#include "app/messages.h"
#include "app/scene.h"
#include "filedialog/file_dialog.h"
#include "gpu/obj_parser.h"
#include "gpu/png_decoder.h"

namespace {

enum class RequestKind { None, Mesh, Texture };

// Each request offers its own extension first and starts on it, so a plain "Ok" never
// hands an OBJ file to the PNG loader or the reverse; the other stays one click away.
const char kMeshFilters[] = ".obj\0.png\0";
const char kTextureFilters[] = ".png\0.obj\0";

// What the dialog was last opened for; a name typed for one kind means nothing to the other.
RequestKind lastOpenedFor = RequestKind::None;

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

// 0-based texture slot for the chosen file, loading it when its name is new; -1 when
// the file cannot be used or the table is full.
int textureSlotFor(const FileDialog& dialog) {
    const std::string name = dialog.fileName();
    const int found = findTextureIndex(name);
    if (found != -1) return found;
    if (!tableHasRoom(textureCount, "texture")) return -1;

    const std::string path = dialog.filePathName();
    const Texture2D texture = loadTexture2D(path);
    if (texture.id == 0) {
        postMessage(MessageKind::Error, "Could not load the texture " + path + ": " + textureFailureReason(path));
        return -1;
    }
    return appendTexture(name, texture);
}

// 0-based mesh slot for the chosen file, loading it when its name is new; -1 when the
// file cannot be used or the table is full.
int meshSlotFor(const FileDialog& dialog) {
    const std::string name = dialog.fileName();
    const int found = findMeshIndex(name);
    if (found != -1) return found;
    if (!tableHasRoom(meshCount, "mesh")) return -1;

    const std::string path = dialog.filePathName();
    const Mesh mesh = loadObjMesh(path);
    if (mesh.indexCount == 0) {
        // The loader stays silent; reading the file again says why, on failure only.
        postMessage(MessageKind::Error,
                    "Could not load the mesh " + path + ": " + describeEmptyObj(parseObjFile(path)));
        return -1;
    }
    return appendMesh(name, mesh);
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

const char* filtersFor(RequestKind kind) { return kind == RequestKind::Texture ? kTextureFilters : kMeshFilters; }

// Sets the dialog up for a new opening: the kind's own filter and, when the last opening
// was for the other kind, an empty name field.
void prepareOpening(RequestKind kind) {
    FileDialog& dialog = FileDialog::instance();
    filterIndex = 0;
    dialog.selectedFilter = filtersFor(kind); // the list's first item
    if (kind != lastOpenedFor) {
        fileNameBuffer[0] = '\0';
        dialog.selectedFileName.clear();
    }
    lastOpenedFor = kind;
}

} // namespace

// The dialog is open only while a request waits for it, so the flags say it all.
bool fileRequestPending() { return loadMeshRequested || loadTextureRequested; }

void handleFileDialog() {
    if (!loadMeshRequested && !loadTextureRequested) return;
    FileDialog& dialog = FileDialog::instance();
    // A pending texture request is served first.
    const RequestKind kind = loadTextureRequested ? RequestKind::Texture : RequestKind::Mesh;
    if (!dialog.isOpen()) prepareOpening(kind);
    if (!dialog.show("Choose File", filtersFor(kind), ".", "")) return;

    if (kind == RequestKind::Texture) {
        serveTextureRequest(dialog);
        loadTextureRequested = false;
        return;
    }
    serveMeshRequest(dialog);
    loadMeshRequested = false;
}
