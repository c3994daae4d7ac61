// The undo history over the scene value: every kind of edit undone and redone gives back
// the whole scene as it was, a drag is one step, the oldest steps go past the limit, and
// the scene knows whether it differs from its file.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scene/history.h"
#include "scene/scene.h"

namespace {

// What undo must give back: every object record (identity, mesh and texture records,
// name, colour, transform) in order, and the background.
struct SceneSnapshot {
    std::vector<SceneObject> objects;
    glm::vec3 background;

    bool operator==(const SceneSnapshot& other) const {
        return objects == other.objects && background == other.background;
    }
    bool operator!=(const SceneSnapshot& other) const { return !(*this == other); }
};

SceneSnapshot snapshotOf(const Scene& scene) { return SceneSnapshot{scene.objects(), scene.background}; }

void PrintTo(const SceneSnapshot& snapshot, std::ostream* out) {
    for (const SceneObject& o : snapshot.objects)
        *out << "[" << o.id() << " " << o.name << " mesh " << (o.mesh ? o.mesh->name : "none") << " texture "
             << (o.texture ? o.texture->name : "none") << " t " << o.translation.x << "," << o.translation.y << ","
             << o.translation.z << " c " << o.color.x << "] ";
    *out << "background " << snapshot.background.x << "," << snapshot.background.y << "," << snapshot.background.z;
}

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        cube = meshNamed("cube.obj");
        chair = meshNamed("chair.obj");
        TextureAsset record;
        record.name = "wood.png";
        wood = scene.textures.add(record);
        first = history.addObject(scene, objectOf(cube, "cube.obj"), "add cube.obj");
        SceneObject seat = objectOf(chair, "chair.obj");
        seat.translation = glm::vec3(2.0f, 0.0f, 0.0f);
        seat.texture = wood;
        second = history.addObject(scene, seat, "load chair.obj");
    }

    MeshRef meshNamed(const std::string& name) {
        MeshAsset record;
        record.name = name;
        return scene.meshes.add(record);
    }

    static SceneObject objectOf(const MeshRef& mesh, const std::string& name) {
        SceneObject object;
        object.mesh = mesh;
        object.name = name;
        return object;
    }

    SceneObject edited(ObjectId id, const std::function<void(SceneObject&)>& change) {
        SceneObject copy = *scene.find(id);
        change(copy);
        return copy;
    }

    Scene scene;
    History history;
    MeshRef cube;
    MeshRef chair;
    TextureRef wood;
    ObjectId first = kNoObject;
    ObjectId second = kNoObject;
};

TEST_F(HistoryTest, EveryKindOfEditUndoesToTheSceneBeforeItAndRedoesToTheSceneAfter) {
    const struct {
        const char* label;
        std::function<void()> edit;
    } rows[] = {
        {"add sphere.obj",
         [&] { history.addObject(scene, objectOf(meshNamed("sphere.obj"), "sphere.obj"), "add sphere.obj"); }},
        {"duplicate cube.obj", [&] { history.insertObject(scene, 1, *scene.find(first), "duplicate cube.obj"); }},
        {"load model.glb",
         [&] {
             history.addObjects(scene, {objectOf(cube, "wheel"), objectOf(chair, "seat"), objectOf(cube, "wheel")},
                                "load model.glb");
         }},
        {"delete cube.obj", [&] { history.removeObject(scene, first, "delete cube.obj"); }},
        {"move chair.obj",
         [&] {
             history.changeObject(scene, edited(second, [](SceneObject& o) { o.translation.y = 5.0f; }),
                                  "move chair.obj");
         }},
        {"rotate cube.obj",
         [&] {
             history.changeObject(scene, edited(first, [](SceneObject& o) { o.rotation = glm::vec3(0, 90, 0); }),
                                  "rotate cube.obj");
         }},
        {"scale cube.obj",
         [&] {
             history.changeObject(scene, edited(first, [](SceneObject& o) { o.scale = glm::vec3(3.0f); }),
                                  "scale cube.obj");
         }},
        {"colour cube.obj",
         [&] {
             history.changeObject(scene, edited(first, [](SceneObject& o) { o.color = glm::vec3(1, 0, 0); }),
                                  "colour cube.obj");
         }},
        {"make cube.obj see-through",
         [&] {
             history.changeObject(scene, edited(first, [](SceneObject& o) { o.opacity = 0.5f; }),
                                  "make cube.obj see-through");
         }},
        {"colour over the model materials of chair.obj",
         [&] {
             history.changeObject(scene, edited(second, [](SceneObject& o) { o.modelMaterials = false; }),
                                  "colour over the model materials of chair.obj");
         }},
        {"texture cube.obj",
         [&] {
             history.changeObject(scene, edited(first, [&](SceneObject& o) { o.texture = wood; }), "texture cube.obj");
         }},
        {"remove the texture of chair.obj",
         [&] {
             history.changeObject(scene, edited(second, [](SceneObject& o) { o.texture = nullptr; }),
                                  "remove the texture of chair.obj");
         }},
        {"change the background",
         [&] { history.setBackground(scene, glm::vec3(0.2f, 0.3f, 0.4f), "change the background"); }},
        {"clear the scene", [&] { history.replaceScene(scene, {}, scene.background, "clear the scene"); }},
        {"open other.json",
         [&] {
             history.openScene(scene, {objectOf(cube, "lone cube")}, glm::vec3(1.0f), "open other.json",
                               "/s/other.json");
         }},
        {"recover unsaved work",
         [&] { history.recoverScene(scene, {objectOf(chair, "a")}, glm::vec3(0.0f), "recover unsaved work", ""); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const SceneSnapshot before = snapshotOf(scene);
        row.edit();
        const SceneSnapshot after = snapshotOf(scene);
        ASSERT_NE(before, after) << "the edit changed the scene";
        EXPECT_EQ(row.label, history.undoLabel());
        EXPECT_FALSE(history.canRedo());

        ASSERT_TRUE(history.undo(scene));
        EXPECT_EQ(before, snapshotOf(scene));
        EXPECT_EQ(row.label, history.redoLabel());
        ASSERT_TRUE(history.redo(scene));
        EXPECT_EQ(after, snapshotOf(scene));
        // Undone again, twice over with a redo between: each time the same scene.
        history.undo(scene);
        history.redo(scene);
        history.undo(scene);
        EXPECT_EQ(before, snapshotOf(scene)) << "the objects are back with their identities";
    }
    EXPECT_EQ("load chair.obj", history.undoLabel()) << "every row was undone";
}

// Undo of a delete puts the very object back, in its place and under its identity, so
// whatever names it (a selection, a later step) finds it again.
TEST_F(HistoryTest, UndoingADeletePutsTheObjectBackInItsPlaceUnderItsIdentity) {
    const ObjectId third = history.addObject(scene, objectOf(cube, "c"), "add c");
    history.removeObject(scene, first, "delete cube.obj");
    SceneObject moved = *scene.find(third);
    moved.translation.x = 9.0f;
    history.changeObject(scene, moved, "move c");
    history.undo(scene);
    history.undo(scene);
    ASSERT_EQ(3, scene.objectCount());
    EXPECT_EQ(first, scene.objectAt(0).id());
    EXPECT_EQ(second, scene.objectAt(1).id());
    EXPECT_EQ(third, scene.objectAt(2).id());
    history.redo(scene);
    history.redo(scene);
    EXPECT_EQ(9.0f, scene.find(third)->translation.x) << "a later step still finds its object by identity";
    EXPECT_EQ(nullptr, scene.find(first));
}

// A widget edits in place while the user drags or types; the edit is one step from where
// it started to where it ended, however many frames it took.
TEST_F(HistoryTest, ADragOverManyFramesIsOneStep) {
    const SceneSnapshot before = snapshotOf(scene);
    const SceneObject at_start = *scene.find(second);
    for (int frame = 0; frame < 60; ++frame) scene.find(second)->translation.x += 0.25f;
    ASSERT_TRUE(history.recordObjectChange(scene, at_start, "move chair.obj"));
    const SceneSnapshot after = snapshotOf(scene);
    EXPECT_EQ(3u, history.stepCount());
    history.undo(scene);
    EXPECT_EQ(before, snapshotOf(scene));
    EXPECT_EQ("load chair.obj", history.undoLabel());
    history.redo(scene);
    EXPECT_EQ(after, snapshotOf(scene));

    const glm::vec3 background = scene.background;
    for (int frame = 0; frame < 30; ++frame) scene.background.x = 0.01f * static_cast<float>(frame + 1);
    ASSERT_TRUE(history.recordBackgroundChange(scene, background, "change the background"));
    history.undo(scene);
    EXPECT_EQ(background, scene.background);

    // Dragged back to where it began, or typed the same number: nothing to undo.
    const SceneObject unchanged = *scene.find(first);
    EXPECT_FALSE(history.recordObjectChange(scene, unchanged, "move cube.obj"));
    EXPECT_FALSE(history.changeObject(scene, unchanged, "move cube.obj"));
    EXPECT_FALSE(history.recordBackgroundChange(scene, scene.background, "change the background"));
    EXPECT_EQ("move chair.obj", history.undoLabel());
}

TEST_F(HistoryTest, AtLeastTheLatestTwoHundredStepsAreKept) {
    SceneSnapshot after_step[251];
    for (int i = 1; i <= 250; ++i) {
        history.changeObject(scene, edited(first, [i](SceneObject& o) { o.translation.x = static_cast<float>(i); }),
                             "move cube.obj");
        after_step[i] = snapshotOf(scene);
    }
    EXPECT_EQ(History::kDefaultLimit, history.stepCount());
    int undone = 0;
    while (history.undo(scene)) ++undone;
    EXPECT_EQ(200, undone);
    EXPECT_EQ(after_step[50], snapshotOf(scene)) << "back to the oldest state kept";
    for (int i = 0; i < 200; ++i) history.redo(scene);
    EXPECT_EQ(after_step[250], snapshotOf(scene));
}

// Undo steps hold the object records they need, meshes and textures included, and
// nothing else: the library hands a record back once no object and no step holds it.
TEST_F(HistoryTest, StepsShareTheRecordsAndKeepThemOnlyWhileTheyNeedThem) {
    History short_history(2);
    const ObjectId lamp = short_history.addObject(scene, objectOf(meshNamed("lamp.obj"), "lamp.obj"), "load lamp.obj");
    const MeshAsset* lamp_mesh = scene.find(lamp)->mesh.get();
    short_history.removeObject(scene, lamp, "delete lamp.obj");
    EXPECT_TRUE(scene.takeUnusedAssets().meshes.empty()) << "the delete can be undone, so its mesh stays";
    short_history.undo(scene);
    EXPECT_EQ(lamp_mesh, scene.find(lamp)->mesh.get()) << "the very record, not a copy";
    short_history.redo(scene);

    // Two more steps push the load and the delete out of the short history.
    short_history.setBackground(scene, glm::vec3(0.1f), "change the background");
    short_history.setBackground(scene, glm::vec3(0.2f), "change the background");
    const UnusedAssets unused = scene.takeUnusedAssets();
    ASSERT_EQ(1u, unused.meshes.size());
    EXPECT_EQ("lamp.obj", unused.meshes[0]->name);

    // A new step after an undo drops what could have been redone, and what only it held.
    const ObjectId vase = short_history.addObject(scene, objectOf(meshNamed("vase.obj"), "vase.obj"), "load vase.obj");
    short_history.undo(scene);
    EXPECT_TRUE(scene.takeUnusedAssets().meshes.empty()) << "the load can be redone";
    short_history.setBackground(scene, glm::vec3(0.3f), "change the background");
    EXPECT_FALSE(short_history.canRedo());
    ASSERT_EQ(1u, scene.takeUnusedAssets().meshes.size());
    EXPECT_EQ(nullptr, scene.find(vase));
}

TEST_F(HistoryTest, TheSceneKnowsWhetherItDiffersFromItsFile) {
    History fresh;
    Scene empty;
    EXPECT_FALSE(fresh.unsaved()) << "an untitled empty scene has nothing to save";
    EXPECT_EQ("", fresh.sceneFile());
    fresh.addObject(empty, objectOf(cube, "a"), "add a");
    EXPECT_TRUE(fresh.unsaved());
    fresh.undo(empty);
    EXPECT_FALSE(fresh.unsaved()) << "undone back to where it started";

    // The fixture's history: two steps in, untitled.
    EXPECT_TRUE(history.unsaved());
    history.markSaved("/s/mine.json");
    EXPECT_FALSE(history.unsaved());
    EXPECT_EQ("/s/mine.json", history.sceneFile());
    history.setBackground(scene, glm::vec3(1.0f), "change the background");
    EXPECT_TRUE(history.unsaved());
    history.undo(scene);
    EXPECT_FALSE(history.unsaved()) << "undoing back to the saved state makes it clean";
    history.undo(scene);
    EXPECT_TRUE(history.unsaved()) << "and further back it differs again";
    history.redo(scene);
    EXPECT_FALSE(history.unsaved());

    // Opening makes the opened file the scene's, unchanged; undoing the open brings back
    // the scene before, with its own file and its own changes.
    history.setBackground(scene, glm::vec3(0.5f), "change the background");
    history.openScene(scene, {objectOf(chair, "other")}, glm::vec3(0.0f), "open other.json", "/s/other.json");
    EXPECT_FALSE(history.unsaved());
    EXPECT_EQ("/s/other.json", history.sceneFile());
    history.undo(scene);
    EXPECT_EQ("/s/mine.json", history.sceneFile());
    EXPECT_TRUE(history.unsaved()) << "the background change before the open was never saved";
    history.redo(scene);
    EXPECT_EQ("/s/other.json", history.sceneFile());
    EXPECT_FALSE(history.unsaved());

    // Saved later, the opened file keeps that state across an undo and redo of the open.
    history.addObject(scene, objectOf(cube, "b"), "add b");
    history.markSaved("/s/other.json");
    history.undo(scene);
    history.undo(scene);
    EXPECT_EQ("/s/mine.json", history.sceneFile());
    history.redo(scene);
    EXPECT_TRUE(history.unsaved()) << "other.json now holds b";
    history.redo(scene);
    EXPECT_FALSE(history.unsaved());

    // A recovered scene is not what its file holds; neither is a state its file held once
    // the steps leading back to it are gone.
    history.recoverScene(scene, {objectOf(cube, "r")}, glm::vec3(0.0f), "recover unsaved work", "/s/lost.json");
    EXPECT_EQ("/s/lost.json", history.sceneFile());
    EXPECT_TRUE(history.unsaved());
    history.markSaved("/s/lost.json");
    history.setBackground(scene, glm::vec3(0.9f), "change the background");
    history.undo(scene);
    history.setBackground(scene, glm::vec3(0.9f), "change the background");
    EXPECT_TRUE(history.unsaved());
    history.undo(scene);
    EXPECT_FALSE(history.unsaved()) << "back at the saved state by another way";
}

// The recovery file is written again whenever this count has moved since its last write.
TEST_F(HistoryTest, EveryChangeDoneUndoneOrRedoneCountsAndSavingDoesNot) {
    const std::uint64_t start = history.changeCount();
    history.setBackground(scene, glm::vec3(0.3f), "change the background");
    history.undo(scene);
    history.redo(scene);
    EXPECT_EQ(start + 3, history.changeCount());
    history.markSaved("/s/x.json");
    EXPECT_FALSE(history.changeObject(scene, *scene.find(first), "move cube.obj")) << "no change";
    EXPECT_EQ(start + 3, history.changeCount());
}

} // namespace
