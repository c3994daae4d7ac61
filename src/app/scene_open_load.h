#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/load_job.h"
#include "app/loader_thread.h"
#include "app/scene_opening.h"
#include "formats/scene_file.h"
#include "gl/mesh.h"
#include "gl/texture.h"
#include "scene/history.h"
#include "scene/scene.h"

// Opening a scene file while the frames go on: the file is read and checked on the loader
// thread, then each file it names that no record holds yet is read there in turn and
// uploaded a frame's share at a time, one file's data held at once. The scene does not
// change until every file has its record; then finished makes the objects. Cancelled, it
// leaves the scene, its history and its unsaved state as they were: the records it
// uploaded are held by nothing else and go with the next frame's release.
class SceneOpenLoad {
public:
    // Called once every file has its record, to put the scene in place.
    using Finished = std::function<void(Scene& scene, History& history, const SceneOpening& opening)>;

    // path as the user gave it, which names the scene in the messages.
    SceneOpenLoad(std::string path, Finished finished);
    ~SceneOpenLoad();
    SceneOpenLoad(const SceneOpenLoad&) = delete;
    SceneOpenLoad& operator=(const SceneOpenLoad&) = delete;

    // Submits the scene file's read.
    void start(LoaderThread& loader);

    // This frame's share; true once the opening is over, done or refused (and said why).
    bool advance(LoaderThread& loader, Scene& scene, History& history);

    // Stops the read under way and drops what was uploaded; the scene is untouched.
    void cancel(LoaderThread& loader);

    // True while the loader thread reads, before an upload.
    bool reading() const { return !data_; }
    // The scene file's name, for the progress row.
    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    // The bytes read of the scene's files over all their bytes, within [0, 1].
    float fraction() const;

private:
    bool takeSceneRead(Scene& scene);
    void startNextFile(LoaderThread& loader);
    bool takeFileRead();
    bool continueFileUpload(Scene& scene);
    bool continueGltfUpload(Scene& scene, const FileToRead& file, const std::string& name);
    void fileDone(LoaderThread& loader);

    std::string path_;
    std::string name_;
    Finished finished_;
    std::string sceneFolder_;
    std::shared_ptr<SceneReadResult> sceneRead_;
    std::unique_ptr<SceneOpening> opening_;
    std::size_t next_ = 0; // the file to read now, of opening_'s files to read
    std::uint64_t bytesDone_ = 0;
    std::shared_ptr<LoadJob> job_;
    std::shared_ptr<LoadResult> data_;
    std::unique_ptr<MeshUpload> meshUpload_;
    std::unique_ptr<TextureUpload> textureUpload_;
    std::vector<Mesh> gltfMeshes_; // a glTF model's meshes uploaded so far, one a frame
};
