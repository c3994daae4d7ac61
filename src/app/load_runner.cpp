#include "app/load_runner.h"

#include <chrono>
#include <utility>

#include <GLFW/glfw3.h>

#include "app/load_messages.h"
#include "app/messages.h"
#include "app/scene_uploads.h"

namespace {

const char* kindWord(LoadKind kind) { return kind == LoadKind::Mesh ? "mesh" : "texture"; }

} // namespace

LoadRunner::~LoadRunner() { stop(); }

void LoadRunner::ensureLoaderThread() {
    // Between frames of a read the loop waits for events (see runFrame): a load that
    // ends wakes it, so its result is taken at once rather than a frame period later.
    if (!loaderThread_) loaderThread_ = std::make_unique<LoaderThread>([] { glfwPostEmptyEvent(); });
}

void LoadRunner::start(LoadKind kind, const ResolvedFile& file, const std::string& name, ObjectId target_object,
                       LoadReader reader) {
    ensureLoaderThread();
    auto job = std::make_shared<LoadJob>(std::move(reader));
    running_ = RunningLoad{kind, file,    name,    target_object, std::chrono::steady_clock::now(),
                           job,  nullptr, nullptr, nullptr,       {}};
    loaderThread_->submit(std::move(job));
}

// Big data are freed on the loader thread, which has nothing else to do meanwhile,
// rather than in a frame.
void LoadRunner::disposeOffTheGuiThread(std::shared_ptr<LoadResult> data) {
    if (loaderThread_) disposeOnLoaderThread(*loaderThread_, std::move(data));
}

void LoadRunner::startSceneOpen(std::unique_ptr<SceneOpenLoad> opening) {
    ensureLoaderThread();
    opening_ = std::move(opening);
    opening_->start(*loaderThread_);
}

// Ends the running load without adding anything: the reader is told to stop, a mesh
// half uploaded is deleted, and what was read is freed off the GUI thread.
void LoadRunner::dropRunningLoad() {
    if (opening_) opening_->cancel(*loaderThread_);
    opening_.reset();
    if (!running_) return;
    running_->job->cancel();
    if (running_->upload) running_->upload->abandon();
    if (running_->textureUpload) running_->textureUpload->abandon();
    for (Mesh& mesh : running_->gltfMeshes) mesh.release();
    std::shared_ptr<LoadResult> data = std::move(running_->data);
    running_.reset();
    disposeOffTheGuiThread(std::move(data));
}

// The reader's data, once it has ended: an error is reported, and a success is taken
// over for the upload. False while the reader still runs.
bool LoadRunner::takeReaderResult(RunningLoad& load) {
    if (!load.job->finished()) return false;
    if (load.job->state() == LoadState::Done) {
        load.data = std::make_shared<LoadResult>(load.job->takeResult());
    } else if (load.job->state() == LoadState::Failed) {
        reportLoadFailure(kindWord(load.kind), load.file.path, load.job->takeResult().reason);
    }
    return true;
}

ObjectId LoadRunner::advance(Scene& scene, History& history) {
    if (opening_ && opening_->advance(*loaderThread_, scene, history)) opening_.reset();
    if (!running_) return kNoObject;
    RunningLoad& load = *running_;
    if (!load.data) {
        if (!takeReaderResult(load)) return kNoObject;
        if (!load.data) {
            running_.reset();
            return kNoObject;
        }
    }
    ObjectId added = kNoObject;
    if (!continueUpload(load, scene, history, added)) return kNoObject;
    std::shared_ptr<LoadResult> data = std::move(load.data);
    running_.reset();
    disposeOffTheGuiThread(std::move(data));
    return added;
}

std::optional<LoadRunner::Progress> LoadRunner::progress() const {
    if (opening_) return Progress{opening_->name(), opening_->fraction()};
    if (running_) return Progress{running_->name, running_->job->progress().fraction()};
    return std::nullopt;
}

void LoadRunner::cancel() {
    if (!running_ && !opening_) return;
    // The loader sees the flag at its next chunk and frees what it read; nothing of the
    // load reaches the scene, since the GUI thread lets go of it here.
    postMessage(MessageKind::Info,
                opening_ ? "Cancelled opening " + opening_->path() : "Cancelled loading " + running_->file.path);
    dropRunningLoad();
}

void LoadRunner::stop() {
    dropRunningLoad();
    if (loaderThread_) loaderThread_->stop();
    loaderThread_.reset();
}
