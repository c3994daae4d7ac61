#pragma once

#include <cstdint>
#include <deque>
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

// How the editor reads one of a scene's files that no record holds yet: its mesh, glTF
// model or texture, up to the upload. Asks the GL's limits, so on the GUI thread.
LoadReader openingFileReader(const FileToRead& file);

// Opening a scene file while the frames go on: the file is read and checked on the loader
// thread, then the files it names that no record holds yet are read side by side on
// reader threads of the opening's own (one per processor the process may use, at most
// four), and uploaded in the scene's order a frame's share at a time; while one is
// uploaded the next ones are read, and no more files' data are held than there are
// readers and one. The records, their messages and the objects come in the scene's order
// whichever read ends first. The scene does not change until every file has its record;
// then finished makes the objects. Cancelled, it leaves the scene, its history and its
// unsaved state as they were: its readers are stopped and joined, and the records it
// uploaded are held by nothing else and go with the next frame's release.
class SceneOpenLoad {
public:
    // Called once every file has its record, to put the scene in place.
    using Finished = std::function<void(Scene& scene, History& history, const SceneOpening& opening)>;
    // The reader of one of the files to read, asked on the GUI thread and run on a reader.
    using ReaderOf = std::function<LoadReader(const FileToRead& file)>;

    // path as the user gave it, which names the scene in the messages. reader_of is the
    // editor's own but for tests, which hold reads back to end them in an order of theirs.
    SceneOpenLoad(std::string path, Finished finished, ReaderOf reader_of = openingFileReader);
    ~SceneOpenLoad();
    SceneOpenLoad(const SceneOpenLoad&) = delete;
    SceneOpenLoad& operator=(const SceneOpenLoad&) = delete;

    // Submits the scene file's read.
    void start(LoaderThread& loader);

    // This frame's share; true once the opening is over, done or refused (and said why).
    bool advance(LoaderThread& loader, Scene& scene, History& history);

    // Stops the read under way and drops what was uploaded; the scene is untouched.
    void cancel(LoaderThread& loader);

    // True while the scene file, or the next file to upload, is still being read.
    bool reading() const { return underWay_.empty() || !underWay_.front().data; }
    // The scene file's name, for the progress row.
    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    // The bytes read of the scene's files over all their bytes, within [0, 1].
    float fraction() const;

private:
    // One of the opening's files, from the start of its read until its record is made.
    struct FileLoad {
        std::shared_ptr<LoadJob> job;
        std::shared_ptr<LoadResult> data; // once read, for the upload
    };

    bool takeSceneRead(Scene& scene);
    void startReads(LoaderThread& loader);
    bool takeFileRead(FileLoad& load);
    bool continueFileUpload(Scene& scene, LoadResult& data);
    bool continueGltfUpload(Scene& scene, LoadResult& data, const FileToRead& file, const std::string& name);
    void fileDone(LoaderThread& loader);
    void stopReaders(LoaderThread& loader);

    std::string path_;
    std::string name_;
    Finished finished_;
    ReaderOf readerOf_;
    std::string sceneFolder_;
    std::shared_ptr<SceneReadResult> sceneRead_;
    std::shared_ptr<LoadJob> sceneJob_;
    std::unique_ptr<SceneOpening> opening_;
    std::unique_ptr<LoaderThread> readers_; // while the opening's files are read
    unsigned readerCount_ = 1;
    std::size_t next_ = 0;          // the file to upload now, of opening_'s files to read
    std::size_t started_ = 0;       // the files whose read has started
    std::deque<FileLoad> underWay_; // files next_ to started_ - 1
    std::uint64_t bytesDone_ = 0;
    std::unique_ptr<MeshUpload> meshUpload_;
    std::unique_ptr<TextureUpload> textureUpload_;
    std::vector<Mesh> gltfMeshes_; // a glTF model's meshes uploaded so far, one a frame
};
