#include "app/scene_open_load.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/file_loads.h"
#include "app/gltf_import.h"
#include "app/load_messages.h"
#include "app/material_loads.h"
#include "app/messages.h"
#include "app/pick_builds.h"
#include "app/scene_uploads.h"

namespace {

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string folderOf(const ResolvedFile& file) { return std::filesystem::path(file.sourcePath).parent_path().string(); }

LoadReader fileReader(const FileToRead& file) {
    // The GL's limit is asked here, on the GUI thread, for the reader to check against.
    if (file.gltf)
        return [path = file.file.path, limits = textureLimits()](LoadProgress& progress) {
            return readGltfModelFile(path, progress, limits);
        };
    if (file.mesh)
        return [path = file.file.path, limits = textureLimits()](LoadProgress& progress) {
            return readMeshFile(path, progress, limits);
        };
    return [path = file.file.path, limits = textureLimits()](LoadProgress& progress) {
        return readTextureFile(path, limits, progress);
    };
}

} // namespace

SceneOpenLoad::SceneOpenLoad(std::string path, Finished finished)
    : path_(std::move(path)), name_(fileNameOf(path_)), finished_(std::move(finished)) {}

SceneOpenLoad::~SceneOpenLoad() {
    if (job_) job_->cancel();
    if (meshUpload_) meshUpload_->abandon();
    if (textureUpload_) textureUpload_->abandon();
    for (Mesh& mesh : gltfMeshes_) mesh.release();
}

void SceneOpenLoad::start(LoaderThread& loader) {
    const ResolvedFile scene_file = resolveFile(path_);
    sceneFolder_ = folderOf(scene_file);
    sceneRead_ = std::make_shared<SceneReadResult>();
    // The document comes back beside the job's result, which has no place for it; the job
    // ending Done says it is written.
    job_ = std::make_shared<LoadJob>([read = sceneRead_, path = scene_file.path](LoadProgress&) {
        *read = readSceneFile(path);
        LoadResult result;
        result.succeeded = true;
        return result;
    });
    loader.submit(job_);
}

float SceneOpenLoad::fraction() const {
    if (!opening_ || opening_->bytesToRead() == 0) return 0.0f;
    const std::uint64_t reading = job_ ? job_->progress().bytesRead() : 0;
    return std::min(1.0f, static_cast<float>(static_cast<double>(bytesDone_ + reading) /
                                             static_cast<double>(opening_->bytesToRead())));
}

// Once the scene file is read: a refused file is said and ends the opening; otherwise its
// references are resolved. False while the read goes on.
bool SceneOpenLoad::takeSceneRead(Scene& scene) {
    if (!job_->finished()) return false;
    job_.reset();
    if (!sceneRead_->document) {
        postMessage(MessageKind::Error, "Could not open the scene " + path_ + ": " + describeSceneRead(*sceneRead_));
        return true;
    }
    opening_ = std::make_unique<SceneOpening>(scene, std::move(*sceneRead_->document), sceneFolder_);
    sceneRead_.reset();
    return true;
}

// A file that could not even be looked at fails at once, here: a scene naming many
// missing files does not wait a frame for each.
void SceneOpenLoad::startNextFile(LoaderThread& loader) {
    const FileToRead& file = opening_->filesToRead()[next_];
    job_ = std::make_shared<LoadJob>(fileReader(file));
    if (file.file.identity.known())
        loader.submit(job_);
    else
        job_->run();
}

// The reader's data once it has ended; a failure is said, and the file stands as missing
// or unreadable. False while the reader runs.
bool SceneOpenLoad::takeFileRead() {
    if (!job_->finished()) return false;
    const FileToRead& file = opening_->filesToRead()[next_];
    if (job_->state() == LoadState::Done) {
        data_ = std::make_shared<LoadResult>(job_->takeResult());
        return true;
    }
    postMessage(MessageKind::Error, std::string("Could not load the ") + (file.mesh ? "mesh " : "texture ") +
                                        file.file.path + ": " + job_->takeResult().reason);
    if (file.gltf)
        opening_->readGltfModel(next_, {});
    else if (file.mesh)
        opening_->readMesh(next_, nullptr);
    else
        opening_->readTexture(next_, nullptr);
    return true;
}

// This frame's share of the file's upload; true once its record is in the library.
bool SceneOpenLoad::continueFileUpload(Scene& scene) {
    const FileToRead& file = opening_->filesToRead()[next_];
    const std::string name = fileNameOf(file.file.path);
    if (file.gltf) return continueGltfUpload(scene, file, name);
    if (file.mesh) {
        if (!meshUpload_) {
            reportSkippedFaces(file.file.path, data_->geometry);
            meshUpload_ = std::make_unique<MeshUpload>(data_->geometry);
        }
        if (!meshUpload_->step(kUploadBytesPerFrame)) return false;
        // The positions and triangles stay on for picking.
        MeshAsset mesh =
            meshAssetForFile(meshUpload_->mesh(), data_->bounds, name, file.file, pickShapeBuiltAside(data_->geometry));
        mesh.parts = modelMaterialParts(scene, data_->materials, file.file.path);
        opening_->readMesh(next_, scene.meshes.add(std::move(mesh)));
        meshUpload_.reset();
        return true;
    }
    if (!textureUpload_) textureUpload_ = std::make_unique<TextureUpload>(data_->image);
    if (!textureUpload_->step(kUploadBytesPerFrame)) return false;
    opening_->readTexture(
        next_, scene.textures.add(textureAssetForFile(textureUpload_->texture(), name, file.file, data_->translucent)));
    textureUpload_.reset();
    return true;
}

// A glTF model's meshes go in one a frame; once all are in, its records are made.
bool SceneOpenLoad::continueGltfUpload(Scene& scene, const FileToRead& file, const std::string& name) {
    std::vector<GltfMesh>& meshes = data_->gltf.meshes;
    if (gltfMeshes_.size() < meshes.size()) {
        gltfMeshes_.push_back(uploadObjMesh(meshes[gltfMeshes_.size()].geometry));
        if (gltfMeshes_.size() < meshes.size()) return false;
    }
    reportGltfWarnings(file.file.path, *data_);
    opening_->readGltfModel(next_, gltfMeshRecords(scene, *data_, gltfMeshes_, file.file, name));
    gltfMeshes_.clear();
    return true;
}

// The file is done with: its data are freed off the GUI thread, and the next one starts.
void SceneOpenLoad::fileDone(LoaderThread& loader) {
    bytesDone_ += opening_->filesToRead()[next_].file.identity.size;
    job_.reset();
    disposeOnLoaderThread(loader, std::move(data_));
    ++next_;
}

bool SceneOpenLoad::advance(LoaderThread& loader, Scene& scene, History& history) {
    if (!opening_) {
        if (!takeSceneRead(scene)) return false;
        if (!opening_) return true;
    }
    // The next file's read starts in the frame the last one ends.
    while (next_ < opening_->filesToRead().size()) {
        if (!job_) startNextFile(loader);
        if (!data_ && !takeFileRead()) return false;
        if (data_ && !continueFileUpload(scene)) return false;
        fileDone(loader);
    }
    finished_(scene, history, *opening_);
    return true;
}

void SceneOpenLoad::cancel(LoaderThread& loader) {
    if (job_) job_->cancel();
    job_.reset();
    if (meshUpload_) meshUpload_->abandon();
    if (textureUpload_) textureUpload_->abandon();
    meshUpload_.reset();
    textureUpload_.reset();
    disposeOnLoaderThread(loader, std::move(data_));
    opening_.reset();
}
