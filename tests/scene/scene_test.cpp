#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scene/scene.h"

namespace {

FileIdentity source(const std::string& path, std::uint64_t size = 100, std::int64_t seconds = 1700000000,
                    std::int64_t nanoseconds = 5) {
    return FileIdentity{path, size, seconds, nanoseconds};
}

// The tables are process-wide; each test starts from the start-up contents.
class SceneTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        objectCount = 0;
        meshCount = 0;
        textureCount = 0;
        const char* names[] = {"sphere.obj", "cube.obj", "cylinder.obj", "torus.obj", "cone.obj"};
        for (const char* name : names) appendMesh(name, Mesh{}, source(std::string("/app/resource/") + name));
        appendTexture("sun.png", Texture2D(0), source("/app/textures/sun.png"));
    }
};

TEST_F(SceneTablesTest, LookupsFindTheSameFileOnly) {
    struct Case {
        const char* what;
        FileIdentity identity;
        int mesh;
        int texture;
    } cases[] = {
        {"the cube's own file", source("/app/resource/cube.obj"), 1, -1},
        {"the cone's own file", source("/app/resource/cone.obj"), 4, -1},
        {"the default texture's own file", source("/app/textures/sun.png"), -1, 0},
        {"a file of the same name elsewhere", source("/home/me/cube.obj"), -1, -1},
        {"the same path, another size", source("/app/resource/cube.obj", 101), -1, -1},
        {"the same path, another second", source("/app/resource/cube.obj", 100, 1700000001), -1, -1},
        {"the same path, another nanosecond", source("/app/resource/cube.obj", 100, 1700000000, 6), -1, -1},
        {"a name alone", source("cube.obj"), -1, -1},
        {"no file", FileIdentity{}, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mesh, findMeshSource(c.identity)) << c.what;
        EXPECT_EQ(c.texture, findTextureSource(c.identity)) << c.what;
    }
}

TEST_F(SceneTablesTest, EntriesWithoutAFileAreNeverFound) {
    appendMesh("made.obj", Mesh{});
    EXPECT_EQ(FileIdentity{}, meshSources[5]);
    EXPECT_EQ(-1, findMeshSource(FileIdentity{}));
}

TEST_F(SceneTablesTest, EmptyTablesFindNothing) {
    meshCount = 0;
    textureCount = 0;
    EXPECT_EQ(-1, findMeshSource(source("/app/resource/sphere.obj")));
    EXPECT_EQ(-1, findTextureSource(source("/app/textures/sun.png")));
}

TEST_F(SceneTablesTest, OnlyUsedEntriesAreSearchedAndTheFirstMatchWins) {
    meshSources[7] = source("/beyond.obj"); // a stale entry past the count
    EXPECT_EQ(-1, findMeshSource(source("/beyond.obj")));
    meshSources[2] = source("/app/resource/cube.obj");
    EXPECT_EQ(1, findMeshSource(source("/app/resource/cube.obj")));
}

TEST_F(SceneTablesTest, AppendsRefuseAFullTableAndSaySo) {
    while (objectCount < kTableCapacity) ASSERT_GE(appendObject(SceneObject{}), 0);
    while (meshCount < kTableCapacity) ASSERT_GE(appendMesh("m", Mesh{}), 0);
    while (textureCount < kTableCapacity) ASSERT_GE(appendTexture("t", Texture2D(0)), 0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, appendObject(SceneObject{}));
    EXPECT_EQ(-1, appendMesh("one-too-many.obj", Mesh{}, source("/one-too-many.obj")));
    EXPECT_EQ(-1, appendTexture("one-too-many.png", Texture2D(0), source("/one-too-many.png")));
    const std::string messages = testing::internal::GetCapturedStderr();

    EXPECT_EQ(kTableCapacity, objectCount);
    EXPECT_EQ(kTableCapacity, meshCount);
    EXPECT_EQ(kTableCapacity, textureCount);
    EXPECT_EQ(-1, findMeshSource(source("/one-too-many.obj")));
    EXPECT_EQ(-1, findTextureSource(source("/one-too-many.png")));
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
    EXPECT_EQ(5, appendMesh("chair.obj", Mesh{}, source("/home/me/chair.obj")));
    EXPECT_EQ("chair.obj", meshNames[5]);
    EXPECT_EQ(source("/home/me/chair.obj"), meshSources[5]);
    EXPECT_EQ(5, findMeshSource(source("/home/me/chair.obj")));
    EXPECT_EQ(1, appendTexture("wood.png", Texture2D(0), source("/home/me/wood.png")));
    EXPECT_EQ(source("/home/me/wood.png"), textureSources[1]);
}

// A scratch folder of its own, removed afterwards.
class FileIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("file-identity-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "a");
        std::filesystem::create_directories(folder / "b");
        folder = std::filesystem::canonical(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void write(const std::filesystem::path& path, const std::string& contents) {
        std::ofstream(path, std::ios::binary) << contents;
    }
    std::filesystem::path folder;
};

TEST_F(FileIdentityTest, NamesTheCanonicalPathSizeAndModificationTime) {
    write(folder / "a" / "m.obj", "v 0 0 0\n");
    const FileIdentity identity = identifyFile((folder / "a" / "m.obj").string());
    EXPECT_EQ((folder / "a" / "m.obj").string(), identity.path);
    EXPECT_EQ(8u, identity.size);
    struct stat info {};
    ASSERT_EQ(0, ::stat(identity.path.c_str(), &info));
    EXPECT_EQ(info.st_mtim.tv_sec, identity.modifiedSeconds);
    EXPECT_EQ(info.st_mtim.tv_nsec, identity.modifiedNanoseconds);

    // Other spellings of the same file are the same file.
    std::filesystem::create_symlink(folder / "a" / "m.obj", folder / "b" / "link.obj");
    for (const std::filesystem::path& spelling : {folder / "a" / "." / "m.obj", folder / "b" / ".." / "a" / "m.obj",
                                                  folder / "b" / "link.obj"})
        EXPECT_EQ(identity, identifyFile(spelling.string())) << spelling;
}

TEST_F(FileIdentityTest, AnotherFolderOrAnotherVersionIsAnotherFile) {
    write(folder / "a" / "m.obj", "v 0 0 0\n");
    write(folder / "b" / "m.obj", "v 0 0 0\n");
    const FileIdentity first = identifyFile((folder / "a" / "m.obj").string());
    EXPECT_NE(first, identifyFile((folder / "b" / "m.obj").string())) << "same name and size, another folder";

    write(folder / "a" / "m.obj", "v 0 0 1\nv 1 0 0\n");
    EXPECT_NE(first, identifyFile((folder / "a" / "m.obj").string())) << "rewritten";
    // The same size and contents of another length put back, then only the time differs.
    write(folder / "a" / "m.obj", "v 0 0 9\n");
    const FileIdentity rewritten = identifyFile((folder / "a" / "m.obj").string());
    const timespec times[2] = {{0, UTIME_OMIT}, {first.modifiedSeconds, first.modifiedNanoseconds}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, first.path.c_str(), times, 0));
    EXPECT_EQ(first, identifyFile(first.path)) << "size and time alike: taken for the same file, unread";
    EXPECT_EQ(rewritten.size, first.size);
}

TEST_F(FileIdentityTest, NothingToLookAtIsNoFile) {
    EXPECT_FALSE(identifyFile((folder / "missing.obj").string()).known());
    EXPECT_FALSE(identifyFile("").known());
    EXPECT_TRUE(identifyFile(folder.string()).known()) << "a folder has an identity; loading it fails later";
}

TEST_F(SceneTablesTest, RemovingAnObjectMovesTheRestUpAndKeepsAPendingTextureOnItsObject) {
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
        EXPECT_EQ(6, meshCount + textureCount) << "meshes and textures stay";
    }
    clearObjects();
    EXPECT_EQ(0, objectCount);
    EXPECT_EQ(0, textureTarget);
}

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
