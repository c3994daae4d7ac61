#include "app/scene_open_load.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/file_loads.h"
#include "app/gltf_import.h"
#include "app/load_messages.h"
#include "app/messages.h"
#include "app/scene_uploads.h"
#include "formats/processors.h"

namespace {

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string folderOf(const ResolvedFile& file) { return std::filesystem::path(file.sourcePath).parent_path().string(); }

// Reads side by side beyond this gain little: each OBJ parse has threads of its own.
constexpr unsigned kMostReaders = 4;

} // namespace

LoadReader openingFileReader(const FileToRead& file) {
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

SceneOpenLoad::SceneOpenLoad(std::string path, Finished finished, ReaderOf reader_of)
    : path_(std::move(path)), name_(fileNameOf(path_)), finished_(std::move(finished)),
      readerOf_(std::move(reader_of)) {}

SceneOpenLoad::~SceneOpenLoad() {
    if (sceneJob_) sceneJob_->cancel();
    if (readers_) readers_->stop();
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
    sceneJob_ = std::make_shared<LoadJob>([read = sceneRead_, path = scene_file.path](LoadProgress&) {
        *read = readSceneFile(path);
        LoadResult result;
        result.succeeded = true;
        return result;
    });
    loader.submit(sceneJob_);
}

float SceneOpenLoad::fraction() const {
    if (!opening_ || opening_->bytesToRead() == 0) return 0.0f;
    std::uint64_t reading = 0;
    for (const FileLoad& load : underWay_) reading += load.job->progress().bytesRead();
    return std::min(1.0f, static_cast<float>(static_cast<double>(bytesDone_ + reading) /
                                             static_cast<double>(opening_->bytesToRead())));
}

// Once the scene file is read: a refused file is said and ends the opening; otherwise its
// references are resolved. False while the read goes on.
bool SceneOpenLoad::takeSceneRead(Scene& scene) {
    if (!sceneJob_->finished()) return false;
    sceneJob_.reset();
    if (!sceneRead_->document) {
        postMessage(MessageKind::Error, "Could not open the scene " + path_ + ": " + describeSceneRead(*sceneRead_));
        return true;
    }
    opening_ = std::make_unique<SceneOpening>(scene, std::move(*sceneRead_->document), sceneFolder_);
    sceneRead_.reset();
    return true;
}

// Keeps every reader busy, and one file more, read ahead of the upload under way. A file
// that could not even be looked at fails at once, here: a scene naming many missing
// files does not wait a frame for each.
void SceneOpenLoad::startReads(LoaderThread& loader) {
    const std::vector<FileToRead>& files = opening_->filesToRead();
    if (!readers_ && started_ < files.size()) {
        readerCount_ =
            static_cast<unsigned>(std::min<std::size_t>({processorsAllowed(), kMostReaders, files.size() - started_}));
        readers_ = std::make_unique<LoaderThread>(loader.jobEnded(), readerCount_);
    }
    while (started_ < files.size() && underWay_.size() < readerCount_ + 1u) {
        const FileToRead& file = files[started_];
        auto job = std::make_shared<LoadJob>(readerOf_(file));
        if (file.file.identity.known())
            readers_->submit(job);
        else
            job->run();
        underWay_.push_back(FileLoad{std::move(job), nullptr});
        ++started_;
    }
}

// The reader's data once it has ended; a failure is said, and the file stands as missing
// or unreadable. False while the reader runs.
bool SceneOpenLoad::takeFileRead(FileLoad& load) {
    if (!load.job->finished()) return false;
    const FileToRead& file = opening_->filesToRead()[next_];
    if (load.job->state() == LoadState::Done) {
        load.data = std::make_shared<LoadResult>(load.job->takeResult());
        return true;
    }
    postMessage(MessageKind::Error, std::string("Could not load the ") + (file.mesh ? "mesh " : "texture ") +
                                        file.file.path + ": " + load.job->takeResult().reason);
    if (file.gltf)
        opening_->readGltfModel(next_, {});
    else if (file.mesh)
        opening_->readMesh(next_, nullptr);
    else
        opening_->readTexture(next_, nullptr);
    return true;
}

// This frame's share of the file's upload; true once its record is in the library.
bool SceneOpenLoad::continueFileUpload(Scene& scene, LoadResult& data) {
    const FileToRead& file = opening_->filesToRead()[next_];
    const std::string name = fileNameOf(file.file.path);
    if (file.gltf) return continueGltfUpload(scene, data, file, name);
    if (file.mesh) {
        if (!meshUpload_) {
            reportSkippedFaces(file.file.path, data.geometry);
            meshUpload_ = std::make_unique<MeshUpload>(data.geometry);
        }
        if (!uploadForAFrame(*meshUpload_)) return false;
        opening_->readMesh(next_,
                           scene.meshes.add(uploadedMeshAsset(scene, meshUpload_->mesh(), data, name, file.file)));
        meshUpload_.reset();
        return true;
    }
    if (!textureUpload_) textureUpload_ = std::make_unique<TextureUpload>(data.image);
    if (!uploadForAFrame(*textureUpload_)) return false;
    opening_->readTexture(
        next_, scene.textures.add(textureAssetForFile(textureUpload_->texture(), name, file.file, data.translucent)));
    textureUpload_.reset();
    return true;
}

// A glTF model's meshes go in one a frame; once all are in, its records are made.
bool SceneOpenLoad::continueGltfUpload(Scene& scene, LoadResult& data, const FileToRead& file,
                                       const std::string& name) {
    if (!uploadNextGltfMesh(data, gltfMeshes_)) return false;
    reportGltfWarnings(file.file.path, data);
    opening_->readGltfModel(next_, gltfMeshRecords(scene, data, gltfMeshes_, file.file, name));
    gltfMeshes_.clear();
    return true;
}

// The file is done with: its data are freed off the GUI thread, and the reads move on.
void SceneOpenLoad::fileDone(LoaderThread& loader) {
    bytesDone_ += opening_->filesToRead()[next_].file.identity.size;
    disposeOnLoaderThread(loader, std::move(underWay_.front().data));
    underWay_.pop_front();
    ++next_;
    startReads(loader);
}

// Cancels the reads under way, joins the readers and frees what they read.
void SceneOpenLoad::stopReaders(LoaderThread& loader) {
    if (readers_) readers_->stop();
    readers_.reset();
    for (FileLoad& load : underWay_) disposeOnLoaderThread(loader, std::move(load.data));
    underWay_.clear();
}

bool SceneOpenLoad::advance(LoaderThread& loader, Scene& scene, History& history) {
    if (!opening_) {
        if (!takeSceneRead(scene)) return false;
        if (!opening_) return true;
    }
    startReads(loader);
    // The next file's upload starts in the frame the last one ends.
    while (next_ < opening_->filesToRead().size()) {
        FileLoad& load = underWay_.front();
        if (!load.data && !takeFileRead(load)) return false;
        if (load.data && !continueFileUpload(scene, *load.data)) return false;
        fileDone(loader);
    }
    stopReaders(loader);
    finished_(scene, history, *opening_);
    return true;
}

void SceneOpenLoad::cancel(LoaderThread& loader) {
    if (sceneJob_) sceneJob_->cancel();
    sceneJob_.reset();
    if (opening_) stopReaders(loader);
    if (meshUpload_) meshUpload_->abandon();
    if (textureUpload_) textureUpload_->abandon();
    for (Mesh& mesh : gltfMeshes_) mesh.release();
    gltfMeshes_.clear();
    meshUpload_.reset();
    textureUpload_.reset();
    opening_.reset();
}
