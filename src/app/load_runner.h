#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/load_job.h"
#include "app/loader_thread.h"
#include "app/running_load.h"
#include "app/scene_open_load.h"
#include "scene/history.h"
#include "scene/scene.h"

// The load of a file chosen in the dialog, from Ok to the scene, or the opening of a scene
// file: its reader runs on the loader thread while the frames go on, then the frame loop
// moves it on a frame's share at a time until the scene has what it read. At most one
// runs.
class LoadRunner {
public:
    LoadRunner() = default;
    // Stops as stop() does.
    ~LoadRunner();
    LoadRunner(const LoadRunner&) = delete;
    LoadRunner& operator=(const LoadRunner&) = delete;

    // Starts reader on the loader thread (started on first use) for file, named name in
    // the scene; target_object is the object a texture is for.
    void start(LoadKind kind, const ResolvedFile& file, const std::string& name, ObjectId target_object,
               LoadReader reader);

    // Starts opening a scene file (see SceneOpenLoad).
    void startSceneOpen(std::unique_ptr<SceneOpenLoad> opening);

    // Polled once per frame, before the GUI: moves the running load on by what this frame
    // can do. A reader's failure is reported; a finished upload goes into scene, as one
    // step of its history. Returns the object a mesh load added this frame, if any.
    ObjectId advance(Scene& scene, History& history);

    // True from Ok on a file that must be read until its load ends or is cancelled.
    bool inProgress() const { return running_.has_value() || opening_ != nullptr; }

    // True while the running load's file is still being read on the loader thread, before
    // its upload, which takes frames of its own.
    bool isReading() const { return (running_ && !running_->data) || (opening_ && opening_->reading()); }

    // The running load, or nullptr; for its progress row.
    const RunningLoad* running() const { return running_ ? &*running_ : nullptr; }

    // What the progress row shows of the load or opening under way: the file's name and
    // how far it is, within [0, 1].
    struct Progress {
        std::string name;
        float fraction = 0.0f;
    };
    std::optional<Progress> progress() const;

    // Stops the running load: nothing is added, and what it read is freed.
    void cancel();

    // Cancels any load and joins the loader thread; the next load starts it again. For the
    // end of the program, so that closing the window never waits for a whole file.
    void stop();

private:
    void dropRunningLoad();
    void disposeOffTheGuiThread(std::shared_ptr<LoadResult> data);
    void ensureLoaderThread();
    bool takeReaderResult(RunningLoad& load);

    std::optional<RunningLoad> running_;
    std::unique_ptr<SceneOpenLoad> opening_;
    std::unique_ptr<LoaderThread> loaderThread_;
};
