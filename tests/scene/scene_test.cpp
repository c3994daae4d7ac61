#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scene/scene.h"

namespace {

// A file as it would be looked at: each path its own inode on one device.
FileIdentity source(const std::string& path, std::uint64_t size = 100, std::int64_t seconds = 1700000000,
                    std::int64_t nanoseconds = 5) {
    return FileIdentity{path, size, seconds, nanoseconds, 2049, std::hash<std::string>()(path)};
}

template <typename Asset>
Asset asset(const std::string& name, const FileIdentity& from = {}, bool builtin = false) {
    Asset made;
    made.name = name;
    made.source = from;
    made.builtin = builtin;
    return made;
}

MeshAsset mesh(const std::string& name, const FileIdentity& from = {}, bool builtin = false) {
    return asset<MeshAsset>(name, from, builtin);
}

TextureAsset texture(const std::string& name, const FileIdentity& from = {}, bool builtin = false) {
    return asset<TextureAsset>(name, from, builtin);
}

SceneObject objectOf(const MeshRef& mesh, const TextureRef& texture = nullptr, const std::string& name = "") {
    SceneObject object;
    object.mesh = mesh;
    object.texture = texture;
    object.name = name;
    return object;
}

// The name of a record, or "none" for no record.
template <typename Ref>
std::string nameOf(const Ref& record) {
    return record == nullptr ? "none" : record->name;
}

// The objects' names in order, one letter each in most tests.
std::string namesIn(const Scene& scene) {
    std::string names;
    for (const SceneObject& object : scene.objects()) names += object.name;
    return names;
}

// Each test starts from a scene as start-up leaves it: the built-ins, kept.
class SceneTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* names[] = {"sphere.obj", "cube.obj", "cylinder.obj", "torus.obj", "cone.obj"};
        for (const char* name : names) {
            MeshAsset shape = mesh(name, source(std::string("/app/resource/") + name), true);
            shape.reference = std::string("builtin:") + name;
            shape.reference.resize(shape.reference.size() - 4);
            builtins.push_back(scene.meshes.add(shape));
        }
        sun = scene.textures.add(texture("sun.png", source("/app/textures/sun.png"), true));
    }

    Scene scene;
    std::vector<MeshRef> builtins; // in the panel's order: sphere, cube, cylinder, torus, cone
    TextureRef sun;
};

TEST_F(SceneTablesTest, LookupsFindTheSameFileOnly) {
    struct Case {
        const char* what;
        FileIdentity identity;
        const char* mesh;
        const char* texture;
    } cases[] = {
        {"the cube's own file", source("/app/resource/cube.obj"), "cube.obj", "none"},
        {"the cone's own file", source("/app/resource/cone.obj"), "cone.obj", "none"},
        {"the default texture's own file", source("/app/textures/sun.png"), "none", "sun.png"},
        {"a file of the same name elsewhere", source("/home/me/cube.obj"), "none", "none"},
        {"the same path, another size", source("/app/resource/cube.obj", 101), "none", "none"},
        {"the same path, another second", source("/app/resource/cube.obj", 100, 1700000001), "none", "none"},
        {"the same path, another nanosecond", source("/app/resource/cube.obj", 100, 1700000000, 6), "none", "none"},
        {"a name alone", source("cube.obj"), "none", "none"},
        {"no file", FileIdentity{}, "none", "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mesh, nameOf(scene.meshes.findSource(c.identity))) << c.what;
        EXPECT_EQ(c.texture, nameOf(scene.textures.findSource(c.identity))) << c.what;
    }
    EXPECT_EQ(builtins[1], scene.meshes.findSource(source("/app/resource/cube.obj"))) << "the very record";
}

// Built-ins are found by their built-in names alone: a reference that is a path never
// finds an entry by the string it recorded, which would skip the check that the file is
// still the one read.
TEST(LibraryBuiltins, OnlyBuiltinNamesFindEntriesByReference) {
    MeshLibrary meshes;
    MeshAsset cube = mesh("cube.obj", source("/app/resource/cube.obj"), true);
    cube.reference = "builtin:cube";
    meshes.add(cube);
    meshes.add(mesh("chair.obj", source("/home/me/chair.obj")));
    // A record that names a built-in without being one (as a hand-made one might).
    MeshAsset impostor = mesh("sphere.obj");
    impostor.reference = "builtin:sphere";
    meshes.add(impostor);
    ASSERT_EQ("/home/me/chair.obj", meshes[1]->reference);
    const struct {
        const char* reference;
        const char* found;
    } rows[] = {
        {"builtin:cube", "cube.obj"},   {"builtin:sphere", "none"}, // no built-in record of that name
        {"/home/me/chair.obj", "none"}, {"/app/resource/cube.obj", "none"}, {"", "none"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.found, nameOf(meshes.findBuiltin(row.reference))) << row.reference;
}

TEST_F(SceneTablesTest, EntriesWithoutAFileAreNeverFound) {
    scene.meshes.add(mesh("made.obj"));
    EXPECT_EQ(FileIdentity{}, scene.meshes[5]->source);
    EXPECT_EQ(nullptr, scene.meshes.findSource(FileIdentity{}));
}

TEST_F(SceneTablesTest, EmptyTablesFindNothing) {
    const Scene empty;
    EXPECT_EQ(nullptr, empty.meshes.findSource(source("/app/resource/sphere.obj")));
    EXPECT_EQ(nullptr, empty.textures.findSource(source("/app/textures/sun.png")));
}

TEST_F(SceneTablesTest, TheFirstMatchWins) {
    scene.meshes.add(mesh("again.obj", source("/app/resource/cube.obj")));
    EXPECT_EQ(builtins[1], scene.meshes.findSource(source("/app/resource/cube.obj")));
}

// The tables grow as far as memory lets them: nothing is refused and nothing is said.
TEST_F(SceneTablesTest, TablesGrowPastFiftyEntriesWithoutAWord) {
    constexpr int kMany = 500;
    testing::internal::CaptureStderr();
    std::vector<MeshRef> added;
    for (int i = 0; i < kMany; ++i) {
        scene.addObject(objectOf(builtins[static_cast<std::size_t>(i % 5)], nullptr, "o" + std::to_string(i)));
        added.push_back(scene.meshes.add(mesh("m", source("/m/" + std::to_string(i)))));
        scene.textures.add(texture("t", source("/t/" + std::to_string(i))));
    }
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(kMany, scene.objectCount());
    EXPECT_EQ("o499", scene.objects().back().name);
    EXPECT_EQ(5 + kMany, scene.meshes.size());
    EXPECT_EQ(1 + kMany, scene.textures.size());
    EXPECT_EQ(added.back(), scene.meshes.findSource(source("/m/" + std::to_string(kMany - 1))));
    EXPECT_NE(nullptr, scene.textures.findSource(source("/t/" + std::to_string(kMany - 1))));
}

TEST_F(SceneTablesTest, AddingKeepsTheRecordAndReturnsTheOneObjectsShare) {
    const MeshRef chair = scene.meshes.add(mesh("chair.obj", source("/home/me/chair.obj")));
    EXPECT_EQ(chair, scene.meshes[5]);
    EXPECT_EQ("chair.obj", chair->name);
    EXPECT_EQ(source("/home/me/chair.obj"), chair->source);
    EXPECT_EQ("/home/me/chair.obj", chair->reference) << "the reference defaults to the source's path";
    EXPECT_EQ(chair, scene.meshes.findSource(source("/home/me/chair.obj")));
    const TextureRef wood = scene.textures.add(texture("wood.png", source("/home/me/wood.png")));
    EXPECT_EQ(source("/home/me/wood.png"), scene.textures[1]->source);

    const ObjectId id = scene.addObject(objectOf(chair, wood, "chair.obj"));
    ASSERT_EQ(1, scene.objectCount());
    EXPECT_EQ(id, scene.objectAt(0).id());
    EXPECT_EQ(chair, scene.objectAt(0).mesh) << "shared, not copied";
    EXPECT_EQ(wood, scene.objectAt(0).texture);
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

TEST_F(FileIdentityTest, NamesTheDeviceInodeSizeAndModificationTime) {
    write(folder / "a" / "m.obj", "v 0 0 0\n");
    const FileIdentity identity = identifyFile((folder / "a" / "m.obj").string());
    EXPECT_EQ((folder / "a" / "m.obj").string(), identity.path);
    EXPECT_EQ(8u, identity.size);
    struct stat info {};
    ASSERT_EQ(0, ::stat(identity.path.c_str(), &info));
    EXPECT_EQ(info.st_mtim.tv_sec, identity.modifiedSeconds);
    EXPECT_EQ(info.st_mtim.tv_nsec, identity.modifiedNanoseconds);
    EXPECT_EQ(static_cast<std::uint64_t>(info.st_dev), identity.device);
    EXPECT_EQ(static_cast<std::uint64_t>(info.st_ino), identity.inode);
}

// However the file is reached, it is the one file, found by the same hash.
TEST_F(FileIdentityTest, EveryNameOfAFileIsTheSameFile) {
    write(folder / "a" / "m.obj", "v 0 0 0\n");
    const FileIdentity identity = identifyFile((folder / "a" / "m.obj").string());
    std::filesystem::create_hard_link(folder / "a" / "m.obj", folder / "b" / "hard.obj");
    std::filesystem::create_symlink(folder / "a" / "m.obj", folder / "b" / "soft.obj");
    std::filesystem::create_symlink(folder / "b" / "hard.obj", folder / "a" / "soft-to-hard.obj");
    for (const std::filesystem::path& name :
         {folder / "b" / "hard.obj", folder / "b" / "soft.obj", folder / "a" / "soft-to-hard.obj",
          folder / "a" / "." / "m.obj", folder / "b" / ".." / "a" / "m.obj", folder / "a" / ".." / "a" / "m.obj"}) {
        const FileIdentity other = identifyFile(name.string());
        EXPECT_EQ(identity, other) << name;
        EXPECT_EQ(FileIdentityHash()(identity), FileIdentityHash()(other)) << name;
    }
    EXPECT_EQ((folder / "b" / "hard.obj").string(), identifyFile((folder / "b" / "hard.obj").string()).path)
        << "a hard link is found where it was named";

    // Written through one name, the file is another version under every name.
    std::ofstream(folder / "b" / "hard.obj", std::ios::app) << "v 1 1 1\n";
    EXPECT_NE(identity, identifyFile((folder / "a" / "m.obj").string()));
    EXPECT_EQ(identifyFile((folder / "b" / "soft.obj").string()), identifyFile((folder / "a" / "m.obj").string()));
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
        scene.clearObjects();
        std::vector<ObjectId> ids;
        for (const char* name : {"a", "b", "c"}) ids.push_back(scene.addObject(objectOf(builtins[0], nullptr, name)));
        const bool known = c.removed >= 0 && c.removed < 3;
        EXPECT_EQ(known, scene.removeObject(known ? ids[static_cast<std::size_t>(c.removed)] : ids.back() + 1));
        EXPECT_EQ(c.names, namesIn(scene)) << "removing " << c.removed;
        EXPECT_EQ(6, scene.meshes.size() + scene.textures.size()) << "meshes and textures stay until taken";
    }
    scene.clearObjects();
    EXPECT_EQ(0, scene.objectCount());
}

// Identities follow their objects wherever they move, and one that has been given is
// never given again: history and selection name objects by them.
TEST_F(SceneTablesTest, IdentitiesAreGivenOnceAndFollowTheirObjects) {
    const ObjectId a = scene.addObject(objectOf(builtins[0], nullptr, "a"));
    const ObjectId b = scene.addObject(objectOf(builtins[1], nullptr, "b"));
    SceneObject copy = *scene.find(a);
    const ObjectId c = scene.insertObject(1, copy); // a duplicate of a, between a and b
    EXPECT_NE(a, c) << "a copy added is a new object";
    EXPECT_EQ("aab", namesIn(scene));
    EXPECT_EQ(1, scene.indexOf(c));
    EXPECT_EQ(2, scene.indexOf(b));

    SceneObject removed = *scene.find(a);
    ASSERT_TRUE(scene.removeObject(a));
    EXPECT_EQ(nullptr, scene.find(a));
    EXPECT_EQ(-1, scene.indexOf(a));
    EXPECT_EQ(0, scene.indexOf(c)) << "the others moved up";
    const ObjectId d = scene.addObject(objectOf(builtins[2], nullptr, "d"));
    for (const ObjectId earlier : {a, b, c}) EXPECT_NE(earlier, d) << "never given again";

    // Undo puts an object back as it was, identity and all, once and where it stood.
    EXPECT_TRUE(scene.restoreObject(0, removed));
    EXPECT_EQ(0, scene.indexOf(a));
    EXPECT_FALSE(scene.restoreObject(0, removed)) << "it is there already";
    SceneObject stranger = objectOf(builtins[0]);
    EXPECT_FALSE(scene.restoreObject(0, stranger)) << "a record this scene gave no identity";
    EXPECT_EQ("aabd", namesIn(scene));

    SceneObject moved = *scene.find(b);
    moved.translation = glm::vec3(1.0f, 2.0f, 3.0f);
    EXPECT_TRUE(scene.replaceObject(moved));
    EXPECT_EQ(glm::vec3(1.0f, 2.0f, 3.0f), scene.find(b)->translation);
    EXPECT_EQ(2, scene.indexOf(b)) << "replaced in its place";

    // An opened file's objects are new objects, whatever records they came from.
    const std::vector<SceneObject> opened = scene.withNewIdentities(scene.objects());
    for (const SceneObject& object : opened)
        for (const ObjectId earlier : {a, b, c, d}) EXPECT_NE(earlier, object.id());
}

// What nothing holds any more goes, the built-ins excepted; a record an object or anything
// else (an undo step, say) still holds stays, and each object keeps the very record it had.
TEST_F(SceneTablesTest, TakingTheUnusedHandsBackWhatNothingHolds) {
    // Only the objects hold a.obj, c.obj and y.png: the test keeps no record of its own.
    scene.addObject(objectOf(scene.meshes.add(mesh("c.obj", source("/c.obj"))),
                             scene.textures.add(texture("y.png", source("/y.png"))), "on c"));
    scene.addObject(objectOf(scene.meshes.add(mesh("a.obj", source("/a.obj"))), sun, "on a"));
    scene.addObject(objectOf(builtins[1], nullptr, "a cube"));
    scene.meshes.add(mesh("b.obj", source("/b.obj")));                            // unused
    scene.textures.add(texture("x.png", source("/x.png")));                       // unused
    const MeshRef held = scene.meshes.add(mesh("held.obj", source("/held.obj"))); // held here, by no object

    const UnusedAssets unused = scene.takeUnusedAssets();
    ASSERT_EQ(1u, unused.meshes.size());
    EXPECT_EQ("b.obj", unused.meshes[0]->name);
    ASSERT_EQ(1u, unused.textures.size());
    EXPECT_EQ("x.png", unused.textures[0]->name);

    EXPECT_EQ(8, scene.meshes.size()) << "the five built-ins, a.obj, c.obj and held.obj";
    EXPECT_EQ(2, scene.textures.size());
    const struct {
        const char* mesh;
        const char* texture;
    } expected[] = {{"c.obj", "y.png"}, {"a.obj", "sun.png"}, {"cube.obj", "none"}};
    for (int i = 0; i < 3; ++i) {
        const SceneObject& object = scene.objectAt(i);
        EXPECT_EQ(expected[i].mesh, nameOf(object.mesh)) << object.name;
        EXPECT_EQ(expected[i].texture, nameOf(object.texture)) << object.name;
    }
    EXPECT_EQ(nullptr, scene.meshes.findSource(source("/b.obj"))) << "a taken record is found no more";

    scene.clearObjects();
    const UnusedAssets rest = scene.takeUnusedAssets();
    EXPECT_EQ(2u, rest.meshes.size()) << "a.obj and c.obj";
    EXPECT_EQ(1u, rest.textures.size());
    EXPECT_EQ(6, scene.meshes.size()) << "the built-ins stay without objects, and held.obj while held";
    EXPECT_EQ(1, scene.textures.size());
    EXPECT_TRUE(scene.takeUnusedAssets().meshes.empty()) << "nothing is handed back twice";
    EXPECT_EQ(held, scene.meshes.findSource(source("/held.obj")));
}

TEST(SceneObjectDefaults, NewObjectIsWhiteUntexturedAtTheOriginAtUnitScale) {
    const SceneObject object;
    EXPECT_EQ(glm::vec3(1.0f), object.color);
    EXPECT_EQ(nullptr, object.mesh);
    EXPECT_FALSE(object.textured());
    EXPECT_EQ(kNoObject, object.id()) << "identities come from a scene";
    EXPECT_EQ(glm::vec3(0.0f), object.translation);
    EXPECT_EQ(glm::vec3(0.0f), object.rotation);
    EXPECT_EQ(glm::vec3(1.0f), object.scale);
}

} // namespace
