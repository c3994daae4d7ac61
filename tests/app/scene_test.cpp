/*
 * Checks the fixed-size object, mesh and texture tables: finding by name, appending, refusing when
 * full, and removing with the rest closing up. The tables are global arrays with a count each, and
 * the count decides which entries exist, so the tests shape the state by setting counts and names
 * directly. The fixture puts five meshes at 0 to 4 and one texture at 0, and the expected indices
 * rest on that.
 */
#include <gtest/gtest.h>

#include "app/scene.h"

namespace {

// The tables are process-wide; each test starts from the start-up contents.
class SceneTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Zeroing the counts empties the tables without wiping the entries, so old names stay in
        // the arrays. textureTarget is not reset here; the removal test sets it for itself.
        objectCount = 0;
        meshCount = 0;
        textureCount = 0;
        const char* names[] = {"sphere.obj", "cube.obj", "cylinder.obj", "torus.obj", "cone.obj"};
        for (const char* name : names) appendMesh(name, Mesh{});
        appendTexture("sun.png", Texture2D(0));
    }
};

TEST_F(SceneTablesTest, LookupsFindExactNamesOnly) {
    struct Case {
        const char* name;
        int mesh;
        int texture;
    } cases[] = {
        {"cube.obj", 1, -1},   {"Cube.obj", -1, -1}, {"cone.obj", 4, -1}, {"sun.png", -1, 0},
        {"SUN.png", -1, -1},   {" sun.png", -1, -1}, {"cube", -1, -1},   {"", -1, -1},
        {"dir/cube.obj", -1, -1},
    };
    // Each name goes through both lookups, which shows that a mesh's name is not found among the
    // textures, nor the other way round.
    for (const Case& c : cases) {
        EXPECT_EQ(c.mesh, findMeshIndex(c.name)) << c.name;
        EXPECT_EQ(c.texture, findTextureIndex(c.name)) << c.name;
    }
}

TEST_F(SceneTablesTest, EmptyTablesFindNothing) {
    meshCount = 0;
    textureCount = 0;
    EXPECT_EQ(-1, findMeshIndex("sphere.obj"));
    EXPECT_EQ(-1, findTextureIndex("sun.png"));
}

TEST_F(SceneTablesTest, OnlyUsedEntriesAreSearchedAndTheFirstMatchWins) {
    meshNames[7] = "beyond.obj"; // a stale entry past the count
    EXPECT_EQ(-1, findMeshIndex("beyond.obj"));
    // Replaces cylinder.obj, so the same name now sits at 1 and 2.
    meshNames[2] = "cube.obj";
    EXPECT_EQ(1, findMeshIndex("cube.obj"));
}

TEST_F(SceneTablesTest, AppendsRefuseAFullTableAndSaySo) {
    while (objectCount < kTableCapacity) ASSERT_GE(appendObject(SceneObject{}), 0);
    while (meshCount < kTableCapacity) ASSERT_GE(appendMesh("m", Mesh{}), 0);
    while (textureCount < kTableCapacity) ASSERT_GE(appendTexture("t", Texture2D(0)), 0);

    // Capturing starts once the tables are full, so the text holds only what the refused appends
    // print.
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, appendObject(SceneObject{}));
    EXPECT_EQ(-1, appendMesh("one-too-many.obj", Mesh{}));
    EXPECT_EQ(-1, appendTexture("one-too-many.png", Texture2D(0)));
    const std::string messages = testing::internal::GetCapturedStderr();

    EXPECT_EQ(kTableCapacity, objectCount);
    EXPECT_EQ(kTableCapacity, meshCount);
    EXPECT_EQ(kTableCapacity, textureCount);
    EXPECT_EQ(-1, findMeshIndex("one-too-many.obj"));
    EXPECT_NE(std::string::npos, messages.find("object table is full"));
    EXPECT_NE(std::string::npos, messages.find("mesh table is full"));
    EXPECT_NE(std::string::npos, messages.find("texture table is full"));
}

TEST_F(SceneTablesTest, AppendReturnsTheNewIndexAndStoresTheEntry) {
    SceneObject object;
    object.name = "chair.obj";
    object.meshId = 6;
    EXPECT_EQ(0, appendObject(object));
    EXPECT_EQ(1, objectCount);
    EXPECT_EQ("chair.obj", objects[0].name);
    EXPECT_EQ(5, appendMesh("chair.obj", Mesh{}));
    EXPECT_EQ(5, findMeshIndex("chair.obj"));
}

TEST_F(SceneTablesTest, RemovingAnObjectMovesTheRestUpAndKeepsAPendingTextureOnItsObject) {
    // With the target at 3, removing index 0 moves "c" from third to second place, so the target
    // becomes 2; removing index 2 takes the target's own object away and leaves 0. A target of 1
    // lies before the removed object and stays.
    struct Case {
        int removed;         // 0-based
        int targetBefore;    // 1-based, 0 for none
        int targetAfter;
        const char* names;   // what is left, in order
    } cases[] = {
        {0, 3, 2, "bc"}, {1, 3, 2, "ac"}, {2, 3, 0, "ab"}, {2, 1, 1, "ab"},
        {-1, 2, 2, "abc"}, {3, 2, 2, "abc"}, // out of range: nothing happens
    };
    for (const Case& c : cases) {
        objectCount = 0;
        for (const char* name : {"a", "b", "c"}) {
            SceneObject object;
            object.name = name;
            appendObject(object);
        }
        textureTarget = c.targetBefore;
        removeObject(c.removed);
        std::string left;
        for (int i = 0; i < objectCount; ++i) left += objects[i].name;
        EXPECT_EQ(c.names, left) << "removing " << c.removed;
        EXPECT_EQ(c.targetAfter, textureTarget) << "removing " << c.removed;
        // The five meshes and one texture from SetUp.
        EXPECT_EQ(6, meshCount + textureCount) << "meshes and textures stay";
    }
    // The last case leaves three objects and a target of 2, so both zeros below are this call's
    // work.
    clearObjects();
    EXPECT_EQ(0, objectCount);
    EXPECT_EQ(0, textureTarget);
}

// Needs no fixture, as a default object touches none of the tables.
TEST(SceneObjectDefaults, NewObjectIsWhiteUntexturedAtTheOriginAtUnitScale) {
    const SceneObject object;
    EXPECT_EQ(glm::vec3(1.0f), object.color);
    EXPECT_EQ(0, object.meshId);
    EXPECT_FALSE(object.hasTexture);
    EXPECT_EQ(-1, object.textureId);
    EXPECT_EQ(glm::vec3(0.0f), object.translation);
    EXPECT_EQ(glm::vec3(0.0f), object.rotation);
    EXPECT_EQ(glm::vec3(1.0f), object.scale);
}

} // namespace
