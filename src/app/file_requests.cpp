#include "app/file_requests.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "formats/file_identity.h"
#include "app/file_loads.h"
#include "app/load_job.h"
#include "app/loader_thread.h"
#include "app/messages.h"
#include "scene/scene.h"
#include "app/scene_image.h"
#include "app/scene_io.h"
#include "filedialog/file_dialog.h"

namespace {

// Each request offers its own extension first and starts on it, so a plain "Ok" never
// hands an OBJ file to the PNG loader or the reverse; the other stays one click away.
const char kMeshFilters[] = ".obj\0.png\0";
const char kTextureFilters[] = ".png\0.obj\0";
const char kSceneFilters[] = ".json\0";
const char kImageFilters[] = ".png\0";

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The requests the one dialog serves, in the order they are served when several wait.
enum class DialogRequest { None, Texture, Mesh, OpenScene, SaveScene, SaveImage };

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

enum class LoadKind { Mesh, Texture };

// A mesh's buffers are filled one a frame unless they fit in this together: a model of
// hundreds of megabytes would otherwise stop the window for as long as the software GL
// takes to make all of its storage.
constexpr std::size_t kUploadBytesPerFrame = std::size_t{8} << 20;

// The one load that may run: buttons stay disabled until it ends, so there is never a
// second. Its reader runs on the loader thread; then a mesh is uploaded over frames.
struct RunningLoad {
    LoadKind kind;
    std::string path; // as the dialog gave it, for the message lines
    std::string name; // the file name, which the tables and the progress row use
    FileIdentity source; // the file as it was when chosen, recorded with what it gives
    int targetObject; // texture loads: 0-based index of the object to texture
    std::chrono::steady_clock::time_point started;
    std::shared_ptr<LoadJob> job;
    // Once the reader is done: its data, and the mesh or texture upload under way.
    std::shared_ptr<LoadResult> data;
    std::unique_ptr<MeshUpload> upload;
    std::unique_ptr<TextureUpload> textureUpload;
};

std::optional<RunningLoad> runningLoad;
std::unique_ptr<LoaderThread> loaderThread;

// Big data are freed on the loader thread, which has nothing else to do meanwhile,
// rather than in a frame.
void disposeOffTheGuiThread(std::shared_ptr<LoadResult> data) {
    if (!data || !loaderThread) return;
    loaderThread->submit(std::make_shared<LoadJob>([data](LoadProgress&) mutable {
        data.reset();
        return LoadResult{};
    }));
}

// Ends the running load without adding anything: the reader is told to stop, a mesh
// half uploaded is deleted, and what was read is freed off the GUI thread.
void dropRunningLoad() {
    if (!runningLoad) return;
    runningLoad->job->cancel();
    if (runningLoad->upload) runningLoad->upload->abandon();
    if (runningLoad->textureUpload) runningLoad->textureUpload->abandon();
    std::shared_ptr<LoadResult> data = std::move(runningLoad->data);
    runningLoad.reset();
    disposeOffTheGuiThread(std::move(data));
}

const char* kindWord(LoadKind kind) { return kind == LoadKind::Mesh ? "mesh" : "texture"; }

void startLoad(LoadKind kind, const FileDialog& dialog, int target_object, LoadReader reader) {
    // Between frames of a read the loop waits for events (see runFrame): a load that
    // ends wakes it, so its result is taken at once rather than a frame period later.
    if (!loaderThread) loaderThread = std::make_unique<LoaderThread>([] { glfwPostEmptyEvent(); });
    auto job = std::make_shared<LoadJob>(std::move(reader));
    runningLoad = RunningLoad{kind, dialog.filePathName(), dialog.fileName(), identifyFile(dialog.filePathName()),
                              target_object, std::chrono::steady_clock::now(), job, nullptr, nullptr, nullptr};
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

std::string loadedLine(const std::string& name, const std::string& what,
                       std::chrono::steady_clock::time_point started) {
    return "Loaded " + name + ": " + what + " in " + std::to_string(elapsedMilliseconds(started)) + " ms";
}

std::string meshSummary(const ObjGeometry& geometry) {
    return std::to_string(geometry.vertexCount()) + " vertices, " + std::to_string(geometry.indices.size() / 3) +
           " triangles";
}

// A mesh that loads with faces dropped says so, once.
void reportSkippedFaces(const std::string& path, const ObjGeometry& geometry) {
    const std::string skipped = describeSkippedFaces(geometry);
    if (!skipped.empty()) postMessage(MessageKind::Warning, "Loaded " + path + ": " + skipped);
}

std::string imageSummary(const DecodedPng& image) {
    return std::to_string(image.width) + "x" + std::to_string(image.height) + " pixels";
}

// The last step of a mesh load, once its buffers are full. The tables were checked at Ok
// and when the upload began, but shapes may have been added since: a table that filled
// meanwhile refuses the mesh, and its buffers go.
void addUploadedMesh(RunningLoad& load) {
    Mesh mesh = load.upload->mesh();
    if (!tableHasRoom(objectCount, "object") || !tableHasRoom(meshCount, "mesh")) {
        mesh.release();
        return;
    }
    addObjectOfMesh(appendMesh(load.name, mesh, load.source));
    postMessage(MessageKind::Info, loadedLine(load.name, meshSummary(load.data->geometry), load.started));
    reportSkippedFaces(load.path, load.data->geometry);
}

// The frame's share of a texture upload, as for a mesh: a big image goes in by bands of
// rows over several frames. True once the load is over, added or refused.
bool continueTextureUpload(RunningLoad& load) {
    const DecodedPng& image = load.data->image;
    if (!load.textureUpload) {
        if (!tableHasRoom(textureCount, "texture")) return true;
        load.textureUpload = std::make_unique<TextureUpload>(image);
    }
    if (!load.textureUpload->step(kUploadBytesPerFrame)) return false;
    // Shapes added meanwhile take mesh and object slots only; the texture table can
    // only have filled through another load, which waits for this one.
    const int slot = appendTexture(load.name, load.textureUpload->texture(), load.source);
    if (slot == -1) {
        load.textureUpload->abandon();
        return true;
    }
    useTexture(load.targetObject, slot);
    postMessage(MessageKind::Info, loadedLine(load.name, imageSummary(image), load.started));
    return true;
}

// The frame's share of a mesh upload; true once the load is over, added or refused.
bool continueMeshUpload(RunningLoad& load) {
    if (!load.upload) {
        // No buffer is made for a mesh that could not be added anyway.
        if (!tableHasRoom(objectCount, "object") || !tableHasRoom(meshCount, "mesh")) return true;
        load.upload = std::make_unique<MeshUpload>(load.data->geometry);
    }
    if (!load.upload->step(kUploadBytesPerFrame)) return false;
    addUploadedMesh(load);
    return true;
}

// The reader's data, once it has ended: an error is reported, and a success is taken
// over for the upload. False while the reader still runs.
bool takeReaderResult(RunningLoad& load) {
    if (!load.job->finished()) return false;
    if (load.job->state() == LoadState::Done) {
        load.data = std::make_shared<LoadResult>(load.job->takeResult());
    } else if (load.job->state() == LoadState::Failed) {
        postMessage(MessageKind::Error, std::string("Could not load the ") + kindWord(load.kind) + " " + load.path +
                                            ": " + load.job->takeResult().reason);
    }
    return true;
}

// Polled once per frame: moves the running load on by what this frame can do.
void advanceRunningLoad() {
    if (!runningLoad) return;
    RunningLoad& load = *runningLoad;
    if (!load.data) {
        if (!takeReaderResult(load)) return;
        if (!load.data) {
            runningLoad.reset();
            return;
        }
    }
    bool over = true;
    if (load.kind == LoadKind::Mesh) {
        over = continueMeshUpload(load);
    } else {
        over = continueTextureUpload(load);
    }
    if (!over) return;
    std::shared_ptr<LoadResult> data = std::move(load.data);
    runningLoad.reset();
    disposeOffTheGuiThread(std::move(data));
}

void serveTextureRequest(const FileDialog& dialog) {
    // Dismissing the dialog changes nothing; neither does a choice for an object deleted
    // while the dialog was open.
    if (!dialog.isOk() || textureTarget < 1 || textureTarget > objectCount) return;
    const int target = textureTarget - 1;
    // Only the very file read before is reused: another folder's file of the same name,
    // or this one changed on disk since, is read anew.
    const int found = findTextureSource(identifyFile(dialog.filePathName()));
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
    if (!dialog.isOk()) return;
    // Checked before the file is read, so a full scene never loads a mesh it cannot show.
    if (!tableHasRoom(objectCount, "object")) return;
    const int found = findMeshSource(identifyFile(dialog.filePathName()));
    if (found != -1) {
        addObjectOfMesh(found);
        return;
    }
    if (!tableHasRoom(meshCount, "mesh")) return;
    const std::string path = dialog.filePathName();
    startLoad(LoadKind::Mesh, dialog, -1, [path](LoadProgress& progress) { return readMeshFile(path, progress); });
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
        if (dialog.isOk()) openSceneFile(dialog.filePathName());
        openSceneRequested = false;
        break;
    case DialogRequest::SaveScene:
        if (dialog.isOk()) saveSceneFile(dialog.filePathName());
        saveSceneRequested = false;
        break;
    case DialogRequest::SaveImage:
        // The picture is taken from the next frame's scene, before the GUI is drawn over it.
        if (dialog.isOk()) requestSceneImage(dialog.filePathName());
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

// Scene files and file arguments load in the frame that asks: they need every file's
// slot before the scene they belong to can be built. The same readers as the loader
// thread's do the work, so the reasons read the same.
int loadTextureFile(const std::string& path, LoadedLine line) {
    if (!tableHasRoom(textureCount, "texture")) return -1;
    const auto started = std::chrono::steady_clock::now();
    const FileIdentity source = identifyFile(path);
    LoadProgress unobserved;
    const LoadResult read = readTextureFile(path, textureLimits(), unobserved);
    if (!read.succeeded) {
        postMessage(MessageKind::Error, "Could not load the texture " + path + ": " + read.reason);
        return -1;
    }
    const int slot = appendTexture(fileNameOf(path), uploadTexture2D(read.image), source, sourcePathOf(path));
    if (slot != -1 && line == LoadedLine::Said)
        postMessage(MessageKind::Info, loadedLine(fileNameOf(path), imageSummary(read.image), started));
    return slot;
}

int loadMeshFile(const std::string& path, LoadedLine line) {
    if (!tableHasRoom(meshCount, "mesh")) return -1;
    const auto started = std::chrono::steady_clock::now();
    const FileIdentity source = identifyFile(path);
    LoadProgress unobserved;
    LoadResult read = readMeshFile(path, unobserved);
    if (!read.succeeded) {
        postMessage(MessageKind::Error, "Could not load the mesh " + path + ": " + read.reason);
        return -1;
    }
    // Said before the upload, which takes the arrays: handed over, each is freed once the
    // GL holds its copy.
    reportSkippedFaces(path, read.geometry);
    const std::string summary = meshSummary(read.geometry);
    const int slot = appendMesh(fileNameOf(path), uploadObjMesh(std::move(read.geometry)), source, sourcePathOf(path));
    if (slot != -1 && line == LoadedLine::Said)
        postMessage(MessageKind::Info, loadedLine(fileNameOf(path), summary, started));
    return slot;
}

// The dialog is open only while a request waits for it; a running load keeps the next
// request waiting too.
bool fileRequestPending() { return pendingRequest() != DialogRequest::None || runningLoad.has_value(); }

void handleFileDialog() {
    advanceRunningLoad();
    // Requests made before a load started wait for it, so the dialog never offers a
    // second load while one runs.
    if (runningLoad) return;
    const DialogRequest request = pendingRequest();
    if (request == DialogRequest::None) return;
    FileDialog& dialog = FileDialog::instance();
    // Each opening starts on the request's own first filter. The dialog keeps the name
    // typed when an opening asks what the last one asked, and no two kinds of request
    // ask the same (each offers its own filters or proposes its own name): a name typed
    // for one kind is forgotten by the next of another.
    if (!dialog.isOpen()) dialog.open(filtersFor(request), defaultNameFor(request));
    if (!dialog.show("Choose File")) return;
    // One request is served per closing; any other still pending shows the dialog again
    // from the next frame on.
    serveRequest(request, dialog);
}

bool loadInProgress() { return runningLoad.has_value(); }

bool loadIsReading() { return runningLoad && !runningLoad->data; }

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
    // load reaches the scene, since the GUI thread lets go of it here.
    postMessage(MessageKind::Info, "Cancelled loading " + runningLoad->path);
    dropRunningLoad();
}

void stopLoading() {
    dropRunningLoad();
    if (loaderThread) loaderThread->stop();
    loaderThread.reset();
}
