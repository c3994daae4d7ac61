/*
 * Checks how a scene stores meshes, textures and objects, and how a file on disk is recognised as
 * one already loaded. An object refers to its mesh and texture by index into the scene's two
 * libraries, so adding an entry hands out an index and taking unused entries out has to rewrite
 * the indexes the objects hold. The table tests use made-up identities whose paths need not exist,
 * while the identity tests write real files into a scratch folder. Tests on the scene fixture
 * count on the five meshes and one texture that its set-up adds first, so the next free indexes
 * are 5 and 1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scene/scene.h"

namespace {

// The defaults make two calls with the same path compare equal; a test that wants a near miss
// changes one field and leaves the others at 100, 1700000000 and 5.
FileIdentity source(const std::string& path, std::uint64_t size = 100, std::int64_t seconds = 1700000000,
                    std::int64_t nanoseconds = 5) {
    return FileIdentity{path, size, seconds, nanoseconds};
}

// Builds an entry without loading anything: the handle stays default-constructed. The reference is
// left unset too, so that adding the entry to a library fills it with the source's path.
template <typename Handle>
LibraryEntry<Handle> entry(const std::string& name, const FileIdentity& from = {}, bool kept = false) {
    LibraryEntry<Handle> made;
    made.name = name;
    made.source = from;
    made.kept = kept;
    return made;
}

LibraryEntry<Mesh> mesh(const std::string& name, const FileIdentity& from = {}, bool kept = false) {
    return entry<Mesh>(name, from, kept);
}

LibraryEntry<Texture2D> texture(const std::string& name, const FileIdentity& from = {}, bool kept = false) {
    return entry<Texture2D>(name, from, kept);
}

// An index of -1 means no texture. The mesh index is not compared with any table here, so the
// caller must pass one that suits its test.
SceneObject objectOf(int mesh_index, int texture_index = -1, const std::string& name = "") {
    SceneObject object;
    object.mesh = mesh_index;
    object.texture = texture_index;
    object.name = name;
    return object;
}

// Each test starts from a scene as start-up leaves it: the built-ins, kept.
class SceneTablesTest : public ::testing::Test {
protected:
    // The order fixes the indexes the tests spell out: sphere 0, cube 1, cylinder 2, torus 3, cone
    // 4, and sun.png as texture 0. All six are marked kept, which is what saves them from
    // takeUnusedAssets when no object uses them.
    void SetUp() override {
        const char* names[] = {"sphere.obj", "cube.obj", "cylinder.obj", "torus.obj", "cone.obj"};
        for (const char* name : names) scene.meshes.add(mesh(name, source(std::string("/app/resource/") + name), true));
        scene.textures.add(texture("sun.png", source("/app/textures/sun.png"), true));
    }

    Scene scene;
};

// Looks up each identity in both libraries, so a row also shows that a mesh file is not found
// among the textures, or the other way round. The near misses differ from the cube's entry in a
// single field: path, size, seconds or nanoseconds.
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
        EXPECT_EQ(c.mesh, scene.meshes.findSource(c.identity)) << c.what;
        EXPECT_EQ(c.texture, scene.textures.findSource(c.identity)) << c.what;
    }
}

// Built-ins are found by their built-in names alone: a reference that is a path never
// finds an entry by the string it recorded, which would skip the check that the file is
// still the one read.
TEST(LibraryBuiltins, OnlyBuiltinNamesFindEntriesByReference) {
    MeshLibrary meshes;
    LibraryEntry<Mesh> cube = mesh("cube.obj", source("/app/resource/cube.obj"), true);
    // Set before adding, since an entry that already has a reference keeps it. The chair below has
    // none and gets its path instead.
    cube.reference = "builtin:cube";
    meshes.add(cube);
    meshes.add(mesh("chair.obj", source("/home/me/chair.obj")));
    // Makes sure the chair's path really is recorded. Without this, the -1 expected for that path
    // further down could come from an empty reference and would prove nothing.
    ASSERT_EQ("/home/me/chair.obj", meshes[1].reference);
    const struct {
        const char* reference;
        int found;
    } rows[] = {
        {"builtin:cube", 0},        {"builtin:sphere", -1}, // a built-in name not loaded
        {"/home/me/chair.obj", -1}, {"/app/resource/cube.obj", -1}, {"", -1},
    };
    for (const auto& row : rows) EXPECT_EQ(row.found, meshes.findBuiltin(row.reference)) << row.reference;
}

TEST_F(SceneTablesTest, EntriesWithoutAFileAreNeverFound) {
    // This entry has a default identity, exactly the one looked up below. Plain comparison would
    // return 5, so findSource has to turn down an identity that names no file before it compares.
    scene.meshes.add(mesh("made.obj"));
    EXPECT_EQ(FileIdentity{}, scene.meshes[5].source);
    EXPECT_EQ(-1, scene.meshes.findSource(FileIdentity{}));
}

TEST_F(SceneTablesTest, EmptyTablesFindNothing) {
    // A separate scene, because the fixture's own is already filled. Being const, it also requires
    // that lookups work without changing the libraries.
    const Scene empty;
    EXPECT_EQ(-1, empty.meshes.findSource(source("/app/resource/sphere.obj")));
    EXPECT_EQ(-1, empty.textures.findSource(source("/app/textures/sun.png")));
}

TEST_F(SceneTablesTest, TheFirstMatchWins) {
    // Gives the cylinder the cube's identity, so entries 1 and 2 both match and the lower index is
    // the one expected.
    scene.meshes[2].source = source("/app/resource/cube.obj");
    EXPECT_EQ(1, scene.meshes.findSource(source("/app/resource/cube.obj")));
}

// The tables grow as far as memory lets them: nothing is refused and nothing is said.
TEST_F(SceneTablesTest, TablesGrowPastFiftyEntriesWithoutAWord) {
    constexpr int kMany = 500;
    // Captures stderr across the whole loop, so a warning printed by any of the 1500 additions
    // makes the comparison with an empty string fail.
    testing::internal::CaptureStderr();
    for (int i = 0; i < kMany; ++i) {
        // The three tables start at different sizes, hence the offsets 0, 5 and 1. The mesh index
        // i % 5 stays within the built-ins. The added meshes all share the name "m", and likewise
        // the textures "t": names may repeat, and the path alone tells these entries apart.
        ASSERT_EQ(i, scene.addObject(objectOf(i % 5, -1, "o" + std::to_string(i))));
        ASSERT_EQ(5 + i, scene.meshes.add(mesh("m", source("/m/" + std::to_string(i)))));
        ASSERT_EQ(1 + i, scene.textures.add(texture("t", source("/t/" + std::to_string(i)))));
    }
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(kMany, scene.objectCount());
    EXPECT_EQ("o499", scene.objects.back().name);
    // The last mesh sits at 5 + 500 - 1 = 504. The last texture sits at 1 + 499 = 500, which is
    // kMany itself.
    EXPECT_EQ(5 + kMany - 1, scene.meshes.findSource(source("/m/" + std::to_string(kMany - 1))));
    EXPECT_EQ(kMany, scene.textures.findSource(source("/t/" + std::to_string(kMany - 1))));
}

TEST_F(SceneTablesTest, AppendReturnsTheNewIndexAndStoresTheEntry) {
    // The object names mesh 5 before that mesh has been added, and is appended all the same; the
    // mesh that follows then receives index 5.
    EXPECT_EQ(0, scene.addObject(objectOf(5, -1, "chair.obj")));
    EXPECT_EQ(1, scene.objectCount());
    EXPECT_EQ("chair.obj", scene.objects[0].name);
    EXPECT_EQ(5, scene.meshes.add(mesh("chair.obj", source("/home/me/chair.obj"))));
    EXPECT_EQ("chair.obj", scene.meshes[5].name);
    EXPECT_EQ(source("/home/me/chair.obj"), scene.meshes[5].source);
    EXPECT_EQ("/home/me/chair.obj", scene.meshes[5].reference) << "the reference defaults to the source's path";
    EXPECT_EQ(5, scene.meshes.findSource(source("/home/me/chair.obj")));
    EXPECT_EQ(1, scene.textures.add(texture("wood.png", source("/home/me/wood.png"))));
    EXPECT_EQ(source("/home/me/wood.png"), scene.textures[1].source);
}

// A scratch folder of its own, removed afterwards.
class FileIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // folders. An id can be reused, so whatever an earlier run left under the name is removed
        // first.
        folder = std::filesystem::temp_directory_path() / ("file-identity-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "a");
        std::filesystem::create_directories(folder / "b");
        // Done last because canonical needs the folder to exist. The system's temporary directory
        // may itself be reached through a symlink, and then paths built from the unresolved folder
        // would not equal the canonical ones that identifyFile returns.
        folder = std::filesystem::canonical(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // Replaces any earlier contents. The temporary stream closes at the end of the statement, so
    // the bytes are in the file before the next line looks at its size, and binary mode keeps that
    // size equal to the string's length.
    void write(const std::filesystem::path& path, const std::string& contents) {
        std::ofstream(path, std::ios::binary) << contents;
    }
    std::filesystem::path folder;
};

TEST_F(FileIdentityTest, NamesTheCanonicalPathSizeAndModificationTime) {
    write(folder / "a" / "m.obj", "v 0 0 0\n");
    const FileIdentity identity = identifyFile((folder / "a" / "m.obj").string());
    EXPECT_EQ((folder / "a" / "m.obj").string(), identity.path);
    // Seven characters and the newline.
    EXPECT_EQ(8u, identity.size);
    struct stat info {};
    // Asks the system directly for the times, so the expected values do not come from the code
    // under test. Seconds and nanoseconds are compared separately because the identity stores them
    // as two fields.
    ASSERT_EQ(0, ::stat(identity.path.c_str(), &info));
    EXPECT_EQ(info.st_mtim.tv_sec, identity.modifiedSeconds);
    EXPECT_EQ(info.st_mtim.tv_nsec, identity.modifiedNanoseconds);

    // Other spellings of the same file are the same file.
    std::filesystem::create_symlink(folder / "a" / "m.obj", folder / "b" / "link.obj");
    // The second spelling passes through b, which set-up created; the system cannot resolve ".."
    // below a folder that does not exist.
    for (const std::filesystem::path& spelling :
         {folder / "a" / "." / "m.obj", folder / "b" / ".." / "a" / "m.obj", folder / "b" / "link.obj"})
        EXPECT_EQ(identity, identifyFile(spelling.string())) << spelling;
}

TEST_F(FileIdentityTest, AnotherFolderOrAnotherVersionIsAnotherFile) {
    write(folder / "a" / "m.obj", "v 0 0 0\n");
    write(folder / "b" / "m.obj", "v 0 0 0\n");
    const FileIdentity first = identifyFile((folder / "a" / "m.obj").string());
    EXPECT_NE(first, identifyFile((folder / "b" / "m.obj").string())) << "same name and size, another folder";

    // Two lines make 16 bytes instead of 8, so the identities differ by size even if both writes
    // fall within the same tick of the file system's clock.
    write(folder / "a" / "m.obj", "v 0 0 1\nv 1 0 0\n");
    EXPECT_NE(first, identifyFile((folder / "a" / "m.obj").string())) << "rewritten";
    // The same size and contents of another length put back, then only the time differs.
    write(folder / "a" / "m.obj", "v 0 0 9\n");
    const FileIdentity rewritten = identifyFile((folder / "a" / "m.obj").string());
    // The first element is the access time, which UTIME_OMIT leaves alone; the second sets the
    // modification time back to that of the first version. The file now ends in 9 instead of 0 and
    // still compares equal, because contents play no part in an identity.
    const timespec times[2] = {{0, UTIME_OMIT}, {first.modifiedSeconds, first.modifiedNanoseconds}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, first.path.c_str(), times, 0));
    EXPECT_EQ(first, identifyFile(first.path)) << "size and time alike: taken for the same file, unread";
    EXPECT_EQ(rewritten.size, first.size);
}

// One look gives all three: the path as given for messages, the source path a scene file
// records, and the identity a chosen file is matched by.
TEST_F(FileIdentityTest, AResolvedFileKeepsThePathAsGivenWithItsSourcePathAndIdentity) {
    write(folder / "a" / "m.obj", "v 0 0 0\n");
    // Links the folder rather than the file, so a path through it needs resolving in the middle,
    // and can be resolved even when its last part does not exist yet.
    std::filesystem::create_symlink(folder / "a", folder / "linked");
    const std::string file = (folder / "a" / "m.obj").string();
    const struct {
        std::string given;
        std::string sourcePath;
        bool known;
    } rows[] = {
        {file, file, true},
        {(folder / "b" / ".." / "a" / "m.obj").string(), file, true},
        {(folder / "linked" / "m.obj").string(), file, true},
        // A file about to be saved: what exists of the path is resolved, the rest kept.
        {(folder / "linked" / "new.json").string(), (folder / "a" / "new.json").string(), false},
        {(folder / "b" / ".." / "missing" / "new.json").string(), (folder / "missing" / "new.json").string(), false},
    };
    for (const auto& row : rows) {
        const ResolvedFile resolved = resolveFile(row.given);
        EXPECT_EQ(row.given, resolved.path);
        EXPECT_EQ(row.sourcePath, resolved.sourcePath) << row.given;
        EXPECT_EQ(row.known, resolved.identity.known()) << row.given;
        // For the rows whose file does not exist, this requires the same unknown identity from
        // both functions.
        EXPECT_EQ(identifyFile(row.given), resolved.identity) << row.given;
    }

    // A relative path is made absolute against the working directory.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder / "a");
    const ResolvedFile relative = resolveFile("m.obj");
    const ResolvedFile missing = resolveFile("later.json");
    // The working directory belongs to the whole process, and TearDown deletes the folder it
    // points into, so it is put back before anything is checked.
    std::filesystem::current_path(before);
    EXPECT_EQ(file, relative.sourcePath);
    EXPECT_EQ("m.obj", relative.path);
    EXPECT_EQ((folder / "a" / "later.json").string(), missing.sourcePath);
}

TEST_F(FileIdentityTest, NothingToLookAtIsNoFile) {
    EXPECT_FALSE(identifyFile((folder / "missing.obj").string()).known());
    EXPECT_FALSE(identifyFile("").known());
    EXPECT_TRUE(identifyFile(folder.string()).known()) << "a folder has an identity; loading it fails later";
}

TEST_F(SceneTablesTest, RemovingAnObjectMovesTheRestUp) {
    struct Case {
        int removed;
        const char* names; // what is left, in order
    } cases[] = {
        {0, "bc"}, {1, "ac"}, {2, "ab"}, {-1, "abc"}, {3, "abc"}, // out of range: nothing happens
    };
    for (const Case& c : cases) {
        // The rows share one scene, so each starts again from an empty object list holding a, b
        // and c in that order.
        scene.clearObjects();
        for (const char* name : {"a", "b", "c"}) scene.addObject(objectOf(0, -1, name));
        scene.removeObject(c.removed);
        std::string left;
        for (const SceneObject& object : scene.objects) left += object.name;
        EXPECT_EQ(c.names, left) << "removing " << c.removed;
        // Five meshes and one texture: neither clearing nor removing objects touches the
        // libraries.
        EXPECT_EQ(6, scene.meshes.size() + scene.textures.size()) << "meshes and textures stay until taken";
    }
    scene.clearObjects();
    EXPECT_EQ(0, scene.objectCount());
}

// What no object uses goes, the built-ins excepted, and the objects' indexes follow what
// stays: each object still names the very entry it named before.
TEST_F(SceneTablesTest, TakingTheUnusedHandsThemBackAndRenumbersTheObjects) {
    scene.meshes.add(mesh("a.obj", source("/a.obj")));      // 5
    scene.meshes.add(mesh("b.obj", source("/b.obj")));      // 6, unused
    scene.meshes.add(mesh("c.obj", source("/c.obj")));      // 7
    scene.textures.add(texture("x.png", source("/x.png"))); // 1, unused
    scene.textures.add(texture("y.png", source("/y.png"))); // 2
    // Once b.obj (6) and x.png (1) are gone, this object's indexes must drop from 7 to 6 and from
    // 2 to 1. Those of the next two objects lie below the gaps and must stay, as must the -1 of
    // the untextured cube, which is no index to shift.
    scene.addObject(objectOf(7, 2, "on c"));
    scene.addObject(objectOf(5, 0, "on a"));
    scene.addObject(objectOf(1, -1, "a cube"));

    const UnusedAssets unused = scene.takeUnusedAssets();
    ASSERT_EQ(1u, unused.meshes.size());
    EXPECT_EQ("b.obj", unused.meshes[0].name);
    ASSERT_EQ(1u, unused.textures.size());
    EXPECT_EQ("x.png", unused.textures[0].name);

    EXPECT_EQ(7, scene.meshes.size()) << "the five built-ins, a.obj and c.obj";
    EXPECT_EQ(2, scene.textures.size());
    // Names the entry each object must still reach, rather than its new index, so a wrongly
    // shifted index shows up as the wrong name.
    const struct {
        const char* mesh;
        const char* texture; // null: untextured
    } expected[] = {{"c.obj", "y.png"}, {"a.obj", "sun.png"}, {"cube.obj", nullptr}};
    for (int i = 0; i < 3; ++i) {
        const SceneObject& object = scene.objects[static_cast<std::size_t>(i)];
        EXPECT_EQ(expected[i].mesh, scene.meshes[object.mesh].name) << object.name;
        if (expected[i].texture == nullptr) {
            EXPECT_FALSE(object.textured()) << object.name;
        } else {
            EXPECT_EQ(expected[i].texture, scene.textures[object.texture].name) << object.name;
        }
    }
    EXPECT_EQ(-1, scene.meshes.findSource(source("/b.obj"))) << "a taken entry is found no more";

    scene.clearObjects();
    // With no objects left, a.obj, c.obj and y.png have become unused and are handed back. The
    // cube and sun.png, used until now, stay because they are marked kept.
    const UnusedAssets rest = scene.takeUnusedAssets();
    EXPECT_EQ(2u, rest.meshes.size());
    EXPECT_EQ(1u, rest.textures.size());
    EXPECT_EQ(5, scene.meshes.size()) << "the built-ins stay without objects";
    EXPECT_EQ(1, scene.textures.size());
    EXPECT_TRUE(scene.takeUnusedAssets().meshes.empty()) << "nothing is handed back twice";
}

TEST(SceneObjectDefaults, NewObjectIsWhiteUntexturedAtTheOriginAtUnitScale) {
    // Both indexes start at -1, the same value findSource returns for no match, so a new object
    // refers to no entry until it is given one.
    const SceneObject object;
    EXPECT_EQ(glm::vec3(1.0f), object.color);
    EXPECT_EQ(-1, object.mesh);
    EXPECT_FALSE(object.textured());
    EXPECT_EQ(-1, object.texture);
    EXPECT_EQ(glm::vec3(0.0f), object.translation);
    EXPECT_EQ(glm::vec3(0.0f), object.rotation);
    EXPECT_EQ(glm::vec3(1.0f), object.scale);
}

} // namespace
