#include "app/file_requests.h"

#include <iostream>
#include <string>

#include "app/scene.h"
#include "filedialog/file_dialog.h"

namespace {

// Both extensions are offered for both requests, ".obj" first.
const char kFilters[] = ".obj\0.png\0";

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
        std::cerr << "Could not load the texture " << path << ": not a readable PNG image\n";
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
        std::cerr << "Could not load the mesh " << path << ": no drawable triangles in it\n";
        return -1;
    }
    return appendMesh(name, mesh);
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
