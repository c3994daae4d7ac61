#include "app/file_requests.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include <imgui.h>

#include "app/file_loads.h"
#include "app/load_job.h"
#include "app/loader_thread.h"
#include "app/messages.h"
#include "app/scene.h"
#include "filedialog/file_dialog.h"

namespace {

// Both extensions are offered for both requests, ".obj" first.
const char kFilters[] = ".obj\0.png\0";

enum class LoadKind { Mesh, Texture };

// The one load that may run: buttons stay disabled until it ends, so there is never a
// second.
struct RunningLoad {
    LoadKind kind;
    std::string path; // as the dialog gave it, for the message lines
    std::string name; // the file name, which the tables and the progress row use
    int targetObject; // texture loads: 0-based index of the object to texture
    std::chrono::steady_clock::time_point started;
    std::shared_ptr<LoadJob> job;
};

std::optional<RunningLoad> runningLoad;
std::unique_ptr<LoaderThread> loaderThread;

const char* kindWord(LoadKind kind) { return kind == LoadKind::Mesh ? "mesh" : "texture"; }

void startLoad(LoadKind kind, const FileDialog& dialog, int target_object, LoadReader reader) {
    if (!loaderThread) loaderThread = std::make_unique<LoaderThread>();
    auto job = std::make_shared<LoadJob>(std::move(reader));
    runningLoad = RunningLoad{kind,         dialog.filePathName(), dialog.fileName(),
                              target_object, std::chrono::steady_clock::now(), job};
    loaderThread->submit(std::move(job));
}

long elapsedMilliseconds(std::chrono::steady_clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

void useTexture(int target_object, int slot) {
    // Only ever appended to while a load runs, so the object is still there; checked
    // all the same, as the object table is the scene's to change.
    if (target_object >= objectCount) return;
    objects[target_object].textureId = slot + 1;
    objects[target_object].hasTexture = true;
}

void addObjectOfMesh(int slot) {
    SceneObject object;
    object.meshId = slot + 1;
    object.name = meshNames[slot];
    appendObject(object);
}

// The GUI thread's half of a finished mesh load. The tables were checked at Ok, but
// shapes may have been added since: a table that filled meanwhile refuses the mesh
// before any GL buffer is made.
void addLoadedMesh(const RunningLoad& load, const ObjGeometry& geometry) {
    if (!tableHasRoom(objectCount, "object") || !tableHasRoom(meshCount, "mesh")) return;
    const int slot = appendMesh(load.name, uploadObjMesh(geometry));
    addObjectOfMesh(slot);
    postMessage(MessageKind::Info, "Loaded " + load.name + ": " + std::to_string(geometry.vertexCount()) +
                                       " vertices, " + std::to_string(geometry.indices.size() / 3) +
                                       " triangles in " + std::to_string(elapsedMilliseconds(load.started)) +
                                       " ms");
}

void addLoadedTexture(const RunningLoad& load, const DecodedPng& image) {
    if (!tableHasRoom(textureCount, "texture")) return;
    const int slot = appendTexture(load.name, uploadTexture2D(image));
    useTexture(load.targetObject, slot);
    postMessage(MessageKind::Info, "Loaded " + load.name + ": " + std::to_string(image.width) + "x" +
                                       std::to_string(image.height) + " pixels in " +
                                       std::to_string(elapsedMilliseconds(load.started)) + " ms");
}

// Polled once per frame: a load whose reader ended is uploaded and added, or reported.
void finishReadyLoad() {
    if (!runningLoad || !runningLoad->job->finished()) return;
    const RunningLoad load = std::move(*runningLoad);
    runningLoad.reset();
    if (load.job->state() == LoadState::Cancelled) return; // cancel() already said so
    LoadResult result = load.job->takeResult();
    if (!result.succeeded) {
        postMessage(MessageKind::Error,
                    std::string("Could not load the ") + kindWord(load.kind) + " " + load.path + ": " + result.reason);
        return;
    }
    if (load.kind == LoadKind::Mesh) {
        addLoadedMesh(load, result.geometry);
    } else {
        addLoadedTexture(load, result.image);
    }
}

void serveTextureRequest(const FileDialog& dialog) {
    const int target = textureTarget - 1;
    if (!dialog.isOk) {
        // Dismissing the dialog switches the texture off.
        objects[target].hasTexture = false;
        return;
    }
    const int found = findTextureIndex(dialog.fileName());
    if (found != -1) {
        useTexture(target, found);
        return;
    }
    if (!tableHasRoom(textureCount, "texture")) return;
    // The GL's limit is asked here, on the GUI thread, for the reader to check against.
    const PngLimits limits = textureLimits();
    const std::string path = dialog.filePathName();
    startLoad(LoadKind::Texture, dialog, target,
              [path, limits](LoadProgress& progress) { return readTextureFile(path, limits, progress); });
}

void serveMeshRequest(const FileDialog& dialog) {
    if (!dialog.isOk) return;
    // Checked before the file is read, so a full scene never loads a mesh it cannot show.
    if (!tableHasRoom(objectCount, "object")) return;
    const int found = findMeshIndex(dialog.fileName());
    if (found != -1) {
        addObjectOfMesh(found);
        return;
    }
    if (!tableHasRoom(meshCount, "mesh")) return;
    const std::string path = dialog.filePathName();
    startLoad(LoadKind::Mesh, dialog, -1, [path](LoadProgress& progress) { return readMeshFile(path, progress); });
}

} // namespace

void handleFileDialog() {
    finishReadyLoad();
    // Requests made before a load started wait for it, so the dialog never offers a
    // second load while one runs.
    if (runningLoad) return;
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

bool loadInProgress() { return runningLoad.has_value(); }

void drawLoadProgress() {
    if (!runningLoad) return;
    const float fraction = runningLoad->job->progress().fraction();
    const std::string overlay =
        "Loading " + runningLoad->name + ": " + std::to_string(static_cast<int>(std::floor(fraction * 100.0f))) + "%";
    const float cancel_width = ImGui::CalcTextSize("Cancel").x + 2.0f * ImGui::GetStyle().FramePadding.x;
    ImGui::ProgressBar(fraction, ImVec2(-(cancel_width + ImGui::GetStyle().ItemSpacing.x), 0.0f), overlay.c_str());
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) cancelLoad();
}

void cancelLoad() {
    if (!runningLoad) return;
    // The loader sees the flag at its next chunk and frees what it read; nothing of the
    // job reaches the scene, since the GUI thread lets go of it here.
    runningLoad->job->cancel();
    postMessage(MessageKind::Info, "Cancelled loading " + runningLoad->path);
    runningLoad.reset();
}

void stopLoading() {
    if (runningLoad) runningLoad->job->cancel();
    runningLoad.reset();
    if (loaderThread) loaderThread->stop();
    loaderThread.reset();
}
