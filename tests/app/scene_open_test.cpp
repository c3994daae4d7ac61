// Opening a scene file through the editor while the frames go on: the scene stays as it
// was until every file it names is read and uploaded, each distinct file once, and then
// changes in one step; Cancel at any point leaves the scene, its history and its unsaved
// state as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <lodepng.h>
#include <unistd.h>

#include "app/asset_release.h"
#include "app/editor.h"
#include "app/messages.h"
#include "app/scene_commands.h"
#include "app/scene_io.h"
#include "app/scene_open_load.h"
#include "formats/processors.h"
#include "formats/scene_file.h"
#include "gl_test_context.h"
#include "scene/scene.h"
#include "thread_waits.h"

namespace {

namespace fs = std::filesystem;

const char kTriangleObj[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
const char kSquareObj[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

void writePng(const fs::path& path) {
    const unsigned char pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ASSERT_EQ(0u, lodepng::encode(path.string(), pixels, 2, 2));
}

// One object per reference, every other one textured.
std::string sceneText(const std::vector<std::string>& meshes, const std::string& texture) {
    SceneDocument document;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        SceneFileObject object;
        object.name = "o" + std::to_string(i);
        object.mesh = meshes[i];
        if (i % 2 == 0) object.texture = texture;
        document.objects.push_back(object);
    }
    return writeSceneText(document);
}

// The editor's readers of an opening's files, of which those named in held wait until the
// test lets them go: reads that end in an order of the test's choosing. A held read that is
// cancelled stops at once; one never let go gives up after kThreadWaitLimit, so that a
// cancel that never reaches it fails the test rather than hanging it.
class HeldReads {
public:
    explicit HeldReads(std::set<std::string> held) : held_(std::move(held)) {}

    SceneOpenLoad::ReaderOf readerOf() {
        return [this](const FileToRead& file) -> LoadReader {
            LoadReader inner = openingFileReader(file);
            const std::string name = fs::path(file.path).filename().string();
            if (held_.count(name) == 0) return inner;
            return [this, name, inner](LoadProgress& progress) {
                const int now = ++running_;
                int most = mostAtOnce_;
                while (now > most && !mostAtOnce_.compare_exchange_weak(most, now)) {
                }
                const bool go = waitToGo(name, progress);
                --running_;
                return go ? inner(progress) : LoadResult{};
            };
        };
    }

    void letGo(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        letGo_.insert(name);
    }
    int running() const { return running_; }
    int mostAtOnce() const { return mostAtOnce_; }
    bool gaveUp() const { return gaveUp_; }

private:
    // True once let go; false once cancelled, or after the limit.
    bool waitToGo(const std::string& name, LoadProgress& progress) {
        const auto give_up_at = std::chrono::steady_clock::now() + kThreadWaitLimit;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (letGo_.count(name) != 0) return true;
            }
            if (!progress.advance(0)) return false;
            if (std::chrono::steady_clock::now() >= give_up_at) {
                gaveUp_ = true;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    const std::set<std::string> held_;
    std::mutex mutex_;
    std::set<std::string> letGo_;
    std::atomic<int> running_{0};
    std::atomic<int> mostAtOnce_{0};
    std::atomic<bool> gaveUp_{false};
};

// How many reads an opening runs at once with files enough.
int readersAtOnce(std::size_t files) {
    return static_cast<int>(std::min<std::size_t>({processorsAllowed(), 4, files}));
}

class SceneOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        sharedGlWindow();
        postedMessages().clear();
        folder = fs::temp_directory_path() / ("scene-open-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "sub");
        std::ofstream(folder / "triangle.obj") << kTriangleObj;
        std::ofstream(folder / "square.obj") << kSquareObj;
        writePng(folder / "image.png");
        fs::create_hard_link(folder / "triangle.obj", folder / "linked.obj");
        fs::create_symlink(folder / "triangle.obj", folder / "sub" / "pointer.obj");
        // The scene before the opening: one object of a file, unsaved.
        MeshAsset before;
        before.name = "before.obj";
        before.reference = "/nowhere/before.obj";
        SceneObject object;
        object.name = "before";
        object.mesh = scene.meshes.add(before);
        editor.history.addObject(scene, object, "add before");
    }

    void TearDown() override {
        editor.loads.stop();
        fs::remove_all(folder);
    }

    std::string writeScene(const std::vector<std::string>& meshes, const std::string& texture) {
        const fs::path path = folder / "opened.json";
        std::ofstream(path) << sceneText(meshes, texture);
        return path.string();
    }

    // Opens path as the panel's "Open scene" does, answering "Don't Save" to the question
    // about the unsaved object.
    void open(const std::string& path) {
        openScenePath(editor, path);
        ASSERT_FALSE(editor.questions.empty()) << "the unsaved scene was not asked about";
        Question question = editor.questions.take();
        question.answered(editor, "Don't Save");
    }

    // Opens path as "Open scene" does once the question is answered, each file read by
    // reader_of.
    void openReadBy(const std::string& path, SceneOpenLoad::ReaderOf reader_of) {
        editor.loads.startSceneOpen(std::make_unique<SceneOpenLoad>(
            path,
            [this, path](Scene& opened, History& history, const SceneOpening& opening) {
                finishSceneOpening(opened, history, editor.camera, opening, path);
            },
            std::move(reader_of)));
    }

    // A frame's share of the load, and the release of what nothing uses, as the frame loop
    // does them.
    void frame() {
        editor.loads.advance(scene, editor.history);
        releaseUnusedAssets(scene);
    }

    // Frames until done says so or the opening ends; false when neither came in five
    // seconds.
    template <typename Done>
    bool framesUntil(Done done) {
        for (int i = 0; i < 5000; ++i) {
            if (done() || !editor.loads.inProgress()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frame();
        }
        return false;
    }

    // The scene as set up, which an opening that did not finish leaves as it was.
    void expectAsBefore() {
        ASSERT_EQ(1, scene.objectCount());
        EXPECT_EQ("before", scene.objects()[0].name);
        EXPECT_EQ(1, scene.meshes.size()) << "the records uploaded for the cancelled opening were kept";
        EXPECT_EQ(0, scene.textures.size());
        EXPECT_TRUE(editor.history.unsaved());
        EXPECT_EQ("add before", editor.history.undoLabel());
    }

    bool finish() {
        return framesUntil([] { return false; });
    }

    Scene scene;
    Editor editor{scene};
    fs::path folder;
};

TEST_F(SceneOpenTest, TheSceneChangesOnlyOnceEveryFileIsInAndThenInOneStep) {
    const std::string path = writeScene(
        {"triangle.obj", "linked.obj", "sub/pointer.obj", "./sub/../triangle.obj", "square.obj"}, "image.png");
    open(path);
    ASSERT_TRUE(editor.loads.inProgress()) << "the scene was opened in the frame that asked for it";
    // Small files may come several in one frame, so which frame ends the opening is not
    // known; in every frame before it the scene keeps its one object.
    std::string changed_early;
    ASSERT_TRUE(framesUntil([&] {
        const bool as_before = scene.objectCount() == 1 && scene.objects()[0].name == "before";
        if (editor.loads.inProgress() && !as_before && changed_early.empty())
            changed_early = std::to_string(scene.objectCount()) + " objects with " +
                            std::to_string(scene.meshes.size()) + " meshes in";
        return false;
    }));
    EXPECT_EQ("", changed_early) << "objects arrived before every file was in";
    ASSERT_EQ(5, scene.objectCount());
    // The triangle's four names are one file, read once: beside the old object's record,
    // which its undo step holds, one each for the triangle and the square.
    EXPECT_EQ(3, scene.meshes.size()) << "a file reached through several names was read more than once";
    EXPECT_EQ(scene.objects()[0].mesh, scene.objects()[3].mesh) << "one file's names got records of their own";
    EXPECT_EQ(1, scene.textures.size());
    EXPECT_EQ(6u, scene.objects()[4].mesh->handle.indexCount) << "the square is two triangles";
    EXPECT_EQ(fs::absolute(path).lexically_normal().string(), editor.history.sceneFile());
    EXPECT_FALSE(editor.history.unsaved());
    EXPECT_EQ(fs::absolute(path).lexically_normal().string(), editor.recent.paths().front());

    undo(editor);
    ASSERT_EQ(1, scene.objectCount()) << "undo did not bring the scene before back";
    EXPECT_EQ("before", scene.objects()[0].name);
    EXPECT_TRUE(editor.history.unsaved());
}

TEST_F(SceneOpenTest, CancelAtAnyPointLeavesTheSceneItsHistoryAndItsUnsavedStateAsTheyWere) {
    const std::string path = writeScene({"triangle.obj", "square.obj"}, "image.png");
    const std::uint64_t changes = editor.history.changeCount();
    // Cancelled after no frame, after one, after two and so on, until the opening is over
    // before the cancel: while the scene file is read, between its files and amid them.
    int cancels = 0;
    for (int frames = 0;; ++frames) {
        SCOPED_TRACE("cancelled after " + std::to_string(frames) + " frames");
        open(path);
        for (int i = 0; i < frames && editor.loads.inProgress(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            frame();
        }
        if (!editor.loads.inProgress()) break;
        ++cancels;
        editor.loads.cancel();
        EXPECT_FALSE(editor.loads.inProgress());
        frame();
        expectAsBefore();
        EXPECT_EQ(changes, editor.history.changeCount());
        EXPECT_EQ("", editor.history.sceneFile());
        EXPECT_TRUE(editor.recent.paths().empty());
        ASSERT_NE(nullptr, postedMessages().latest());
        EXPECT_EQ("Cancelled opening " + path, postedMessages().latest()->text);
    }
    // At least while the scene file is read and while one of its files is (a quick loader
    // may read the next file within the frame that uploads the last).
    EXPECT_GE(cancels, 2);
    EXPECT_EQ(2, scene.objectCount()) << "the opening that was not cancelled did not open the scene";
}

TEST_F(SceneOpenTest, MissingAndUnreadableFilesStandAsPlaceholdersAndARefusedSceneChangesNothing) {
    std::ofstream(folder / "broken.obj") << "this is no model\n";
    const std::string path = writeScene({"gone.obj", "broken.obj", "triangle.obj"}, "gone.png");
    open(path);
    ASSERT_TRUE(finish());
    ASSERT_EQ(3, scene.objectCount());
    EXPECT_EQ(AssetState::Missing, scene.objects()[0].mesh->state);
    EXPECT_EQ(AssetState::Unreadable, scene.objects()[1].mesh->state);
    EXPECT_TRUE(scene.objects()[2].mesh->loaded());
    EXPECT_EQ(AssetState::Missing, scene.objects()[0].texture->state);
    EXPECT_EQ(folder / "gone.obj", fs::path(scene.objects()[0].mesh->reference));
    ASSERT_NE(nullptr, postedMessages().latest());
    EXPECT_EQ("Opened the scene " + path +
                  ": 3 objects; 2 objects shown as a marker, their mesh not loaded; 2 objects without their texture",
              postedMessages().latest()->text);

    std::ofstream(folder / "refused.json") << "{ not a scene";
    const std::uint64_t changes = editor.history.changeCount();
    openScenePath(editor, (folder / "refused.json").string());
    ASSERT_TRUE(finish());
    EXPECT_EQ(3, scene.objectCount());
    EXPECT_EQ(changes, editor.history.changeCount());
    ASSERT_NE(nullptr, postedMessages().latest());
    EXPECT_EQ(
        0u, postedMessages().latest()->text.rfind("Could not open the scene " + (folder / "refused.json").string(), 0))
        << postedMessages().latest()->text;
}

// What an opening ends with, to compare two: the library's records in their order, each
// object's mesh and texture, and the messages said.
std::vector<std::string> outcome(const Scene& scene) {
    std::vector<std::string> lines;
    for (int i = 0; i < scene.meshes.size(); ++i)
        lines.push_back("mesh " + scene.meshes[i]->name + " " + std::to_string(scene.meshes[i]->loaded()));
    for (int i = 0; i < scene.textures.size(); ++i) lines.push_back("texture " + scene.textures[i]->name);
    for (const SceneObject& object : scene.objects())
        lines.push_back(object.name + ": " + object.mesh->name + (object.texture ? " " + object.texture->name : ""));
    for (const Message& message : postedMessages().all()) lines.push_back(message.text);
    return lines;
}

// Files read side by side end in any order; the records, the messages and the objects
// still come in the scene's order, a failing file among them said in its place, and the
// scene is what it is when the reads end one after another.
TEST_F(SceneOpenTest, ReadsSideBySideEndingInAnyOrderGiveTheSceneAndMessagesOfTheScenesOrder) {
    std::ofstream(folder / "broken.obj") << "this is no model\n";
    std::ofstream(folder / "other.obj") << kTriangleObj << "v 1 1 1\nf 1 2 4\n";
    const std::string path =
        writeScene({"triangle.obj", "broken.obj", "square.obj", "gone.obj", "other.obj", "linked.obj"}, "image.png");
    // In the scene's order: triangle, image, broken, square, gone (never read: not there),
    // other.
    HeldReads reads({"triangle.obj", "image.png", "broken.obj", "square.obj", "other.obj"});
    postedMessages().clear();
    openReadBy(path, reads.readerOf());
    const int at_once = readersAtOnce(5);
    ASSERT_TRUE(framesUntil([&] { return reads.running() == at_once; }))
        << reads.running() << " reads ran at once, not " << at_once;
    // The later files end first; until the first one has, nothing of them is said or kept.
    for (const char* name : {"other.obj", "square.obj", "broken.obj", "image.png"}) {
        reads.letGo(name);
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frame();
        }
    }
    EXPECT_EQ(1, scene.objectCount()) << "the scene changed before its first file was read";
    EXPECT_EQ(1, scene.meshes.size()) << "a record came in before the scene's first file's";
    for (const Message& message : postedMessages().all())
        EXPECT_EQ(std::string::npos, message.text.find("broken.obj"))
            << "said before the files before it: " << message.text;
    reads.letGo("triangle.obj");
    ASSERT_TRUE(finish());
    EXPECT_EQ(at_once, reads.mostAtOnce());
    EXPECT_FALSE(reads.gaveUp());
    ASSERT_EQ(6, scene.objectCount());
    const std::vector<std::string> side_by_side = outcome(scene);

    // The same scene opened afresh, its reads ending in the scene's order.
    editor.loads.stop();
    postedMessages().clear();
    Scene fresh;
    Editor again{fresh};
    HeldReads in_order({"triangle.obj", "image.png", "broken.obj", "square.obj", "other.obj"});
    again.loads.startSceneOpen(std::make_unique<SceneOpenLoad>(
        path,
        [&again, path](Scene& opened, History& history, const SceneOpening& opening) {
            finishSceneOpening(opened, history, again.camera, opening, path);
        },
        in_order.readerOf()));
    for (const char* name : {"triangle.obj", "image.png", "broken.obj", "square.obj", "other.obj"}) {
        in_order.letGo(name);
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            again.loads.advance(fresh, again.history);
        }
    }
    for (int i = 0; i < 5000 && again.loads.inProgress(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        again.loads.advance(fresh, again.history);
    }
    ASSERT_FALSE(again.loads.inProgress());
    again.loads.stop();
    EXPECT_FALSE(in_order.gaveUp());
    // The fixture's scene kept its old object's record, which its undo step holds.
    std::vector<std::string> expected = outcome(fresh);
    expected.insert(expected.begin(), "mesh before.obj " + std::to_string(scene.meshes[0]->loaded()));
    EXPECT_EQ(expected, side_by_side);
}

// Cancel while every reader is at work: each is told to stop and has ended by the time the
// cancel returns, and the scene is as it was.
TEST_F(SceneOpenTest, CancelWhileSeveralReadsRunEndsEveryOneOfThemBeforeItReturns) {
    const std::string path = writeScene({"triangle.obj", "square.obj"}, "image.png");
    HeldReads reads({"triangle.obj", "square.obj", "image.png"});
    openReadBy(path, reads.readerOf());
    const int at_once = readersAtOnce(3);
    ASSERT_TRUE(framesUntil([&] { return reads.running() == at_once; }))
        << reads.running() << " reads ran at once, not " << at_once;
    {
        const HangWatchdog watchdog("the cancel returning");
        editor.loads.cancel();
    }
    EXPECT_EQ(0, reads.running()) << "a reader of the cancelled opening still runs";
    EXPECT_FALSE(reads.gaveUp()) << "a reader was never told to stop";
    EXPECT_FALSE(editor.loads.inProgress());
    for (const char* name : {"triangle.obj", "square.obj", "image.png"}) reads.letGo(name);
    frame();
    expectAsBefore();
}

} // namespace
