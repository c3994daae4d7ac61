// Scene files as text: what is written reads back as the same scene and the same bytes,
// and every kind of broken or hostile file is refused with a reason, within a time and
// memory bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "formats/lossless_text.h"
#include "formats/scene_file.h"
#include "bounded_run.h"

namespace {

namespace fs = std::filesystem;

// Checks the scene writer, the reader's two ways through a text, the check made before a save,
// reading from disk, and the turning of paths into references and back. Most tests are tables of
// rows: small builders make documents or spoil a valid text, and each row names the piece of the
// refusal it expects. Round trips end in expectSameDocument, which compares field by field. Input
// that could hang the reader or eat memory goes through runBounded. For the check before a save,
// DocumentMaker supplies random documents from a fixed seed, and the check must agree with what
// reading the written text says.
SceneFileObject object(const std::string& name, const std::string& mesh, const std::string& texture = "") {
    SceneFileObject o;
    o.name = name;
    o.mesh = mesh;
    o.texture = texture;
    return o;
}

// Comparing values alone would take -0.0 and 0.0 as equal, hence the look at the sign as well. A
// NaN equals nothing, itself included, so a document holding one can never pass here.
void expectSameVec3(const glm::vec3& expected, const glm::vec3& actual, const std::string& what) {
    for (int i = 0; i < 3; ++i) {
        // Bit for bit: a save must not drift a value, not even the sign of a zero.
        EXPECT_EQ(std::signbit(expected[i]), std::signbit(actual[i])) << what << "[" << i << "]";
        EXPECT_EQ(expected[i], actual[i]) << what << "[" << i << "]";
    }
}

// Fields are compared one by one, so a field added to the document or its objects must be added
// here too, or a round trip that loses it goes unnoticed.
void expectSameDocument(const SceneDocument& expected, const SceneDocument& actual) {
    expectSameVec3(expected.background, actual.background, "background");
    EXPECT_EQ(expected.view.fov, actual.view.fov);
    EXPECT_EQ(expected.view.yaw, actual.view.yaw);
    EXPECT_EQ(expected.view.pitch, actual.view.pitch);
    expectSameVec3(expected.view.cameraTarget, actual.view.cameraTarget, "camera target");
    EXPECT_EQ(expected.view.cameraDistance, actual.view.cameraDistance);
    // Stops before the loop would index past the shorter list. It leaves only this helper, and the
    // calling test runs on, marked as failed.
    ASSERT_EQ(expected.objects.size(), actual.objects.size());
    for (std::size_t i = 0; i < expected.objects.size(); ++i) {
        const SceneFileObject& e = expected.objects[i];
        const SceneFileObject& a = actual.objects[i];
        EXPECT_EQ(e.name, a.name);
        EXPECT_EQ(e.mesh, a.mesh);
        EXPECT_EQ(e.texture, a.texture);
        expectSameVec3(e.color, a.color, e.name + " color");
        expectSameVec3(e.translation, a.translation, e.name + " translation");
        expectSameVec3(e.rotation, a.rotation, e.name + " rotation");
        expectSameVec3(e.scale, a.scale, e.name + " scale");
        EXPECT_EQ(e.opacity, a.opacity) << e.name;
        EXPECT_EQ(e.modelMaterials, a.modelMaterials) << e.name;
        EXPECT_EQ(e.fileMesh, a.fileMesh) << e.name;
    }
}

SceneDocument awkwardNumbers() {
    SceneDocument d;
    d.background = glm::vec3(0.1f, 1.0f / 3.0f, -0.0f);
    d.view.fov = 1.0f;
    // More than twenty full turns (20 x 360 = 7200), so a reader or writer that wrapped the angle
    // would be caught.
    d.view.yaw = -7200.5f;
    d.view.pitch = 89.0f;
    // The first number is the smallest positive float. It is lost if either side rounds tiny
    // values to zero.
    d.view.cameraTarget = glm::vec3(std::numeric_limits<float>::denorm_min(), -1e-30f, 12345.678f);
    d.view.cameraDistance = 0.001f;
    SceneFileObject o = object("odd", "builtin:torus");
    o.color = glm::vec3(0.2f, 0.7f, 0.9f);
    // The two ends of the float range: digits rounded outwards on writing could come back as
    // infinity, which the reader refuses.
    o.translation = glm::vec3(std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(), 1e-7f);
    // 16777217 is 2^24 + 1, which a float cannot hold, so the literal is already 16777216 and that
    // is what must come back.
    o.rotation = glm::vec3(359.999f, -45.25f, 16777217.0f);
    o.scale = glm::vec3(0.0f, 3.0f, 1e30f);
    d.objects.push_back(o);
    return d;
}

SceneDocument fiftyObjects() {
    SceneDocument d;
    for (std::size_t i = 0; i < 50; ++i) {
        // The remainder walks through the five built-in shapes over and over: object 7 takes the
        // name at index 2.
        SceneFileObject o = object("object " + std::to_string(i), std::string("builtin:") + kBuiltinMeshNames[i % 5]);
        o.translation = glm::vec3(static_cast<float>(i) * 0.3f, 0.0f, -static_cast<float>(i));
        d.objects.push_back(o);
    }
    return d;
}

SceneDocument fileReferences() {
    SceneDocument d;
    // The references are plain strings here. Writing and reading a text touches no disk, so none
    // of these files has to exist.
    d.objects.push_back(object("chair.obj", "models/chair.obj", "textures/wood.png"));
    d.objects.push_back(object("elsewhere", "/srv/shared/models/table.obj", "builtin:sun"));
    d.objects.push_back(object("untextured cube", "builtin:cube"));
    // Names are the user's: quotes, backslashes, control characters and other scripts.
    d.objects.push_back(object("a \"quoted\" \\ name\twith\nbreaks, ünïcödé, 椅子", "models/ünï cödé.obj"));
    d.objects.push_back(object("", "builtin:sphere"));
    return d;
}

// File names are the file system's bytes, which need not be UTF-8.
SceneDocument bytesThatAreNotUtf8() {
    SceneDocument d;
    // The byte E9 would open a three-byte character in UTF-8 but a dot follows it, and FF and FE
    // occur nowhere in UTF-8. All three strings of an object can hold such bytes, so name, mesh
    // and texture each get some.
    d.objects.push_back(object("caf\xE9.obj", "models/caf\xE9.obj", "/srv/\xFF\xFEtextures/wood.png"));
    // Both sequences have the outer shape of UTF-8 and are still ill-formed: ED A0 80 would be a
    // surrogate, and C0 AF is a slash spelt in two bytes where one is enough. A test of lead bytes
    // alone would let them by.
    d.objects.push_back(object("\xED\xA0\x80 and \xC0\xAF", "builtin:cube"));
    return d;
}

TEST(SceneFileText, WhatIsWrittenReadsBackAsTheSameSceneAndTheSameBytes) {
    const struct {
        const char* name;
        SceneDocument document;
    } rows[] = {
        {"empty scene", SceneDocument{}},
        {"awkward numbers", awkwardNumbers()},
        {"fifty objects", fiftyObjects()},
        {"file references and odd names", fileReferences()},
        {"bytes that are not UTF-8", bytesThatAreNotUtf8()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string first = writeSceneText(row.document);
        const SceneReadResult read = readSceneText(first);
        // The test ends at the first row that does not open, because the comparison below needs a
        // document to look into.
        ASSERT_TRUE(read.document.has_value()) << describeSceneRead(read) << "\n" << first;
        expectSameDocument(row.document, *read.document);
        // Opening a file and saving it untouched must not change a byte of it.
        EXPECT_EQ(first, writeSceneText(*read.document));
    }
}

// Opacity, whether a model's own materials show and which mesh of a glTF model an object
// shows are written only when they say
// something: a file of objects that have neither reads, and is written, as before.
TEST(SceneFileText, OpacityAndModelMaterialsAreKeptAndOlderFilesKeepTheirLook) {
    SceneDocument document;
    document.objects.push_back(object("plain", "a.obj"));
    document.objects.push_back(object("half", "a.obj"));
    // Each object from here on sets one optional member, or a colour with one, so that a lost
    // member shows up under its own object's name.
    document.objects.back().opacity = 0.25f;
    document.objects.push_back(object("own colour on white", "a.obj"));
    document.objects.back().modelMaterials = false;
    document.objects.push_back(object("materials under a colour", "a.obj"));
    document.objects.back().color = glm::vec3(1.0f, 0.0f, 0.0f);
    document.objects.back().modelMaterials = true;
    document.objects.push_back(object("second mesh of a model", "model.glb"));
    document.objects.back().fileMesh = 1;
    const std::string text = writeSceneText(document);
    const SceneReadResult read = readSceneText(text);
    ASSERT_TRUE(read.document.has_value()) << describeSceneRead(read) << "\n" << text;
    expectSameDocument(document, *read.document);
    // An object's name is its first member, so the text before "half" holds the header and the
    // whole of the plain object, which sets no opacity and must not mention any.
    EXPECT_EQ(std::string::npos, text.substr(0, text.find("\"half\"")).find("opacity")) << text;
    // The same cut one object later: neither the plain nor the half-opaque object says anything
    // about materials.
    EXPECT_EQ(std::string::npos, text.substr(0, text.find("\"own colour")).find("modelMaterials")) << text;

    // Files that do not say: the model's materials, unless the object was given a colour or
    // a texture, which only the user could have done.
    const struct {
        const char* name;
        SceneFileObject object;
        // The expected answer. The last two rows take objects read back above: the red one, told
        // to use the model's materials, and the white one, told not to. Colour alone would decide
        // both the other way, so what the file says must win.
        bool uses;
    } rows[] = {
        {"white, untextured", object("a", "a.obj"), true},
        {"a texture", object("a", "a.obj", "t.png"), false},
        {"a colour",
         [] {
             SceneFileObject o = object("a", "a.obj");
             o.color = glm::vec3(1.0f, 1.0f, 0.5f);
             return o;
         }(),
         false},
        {"said so against the rule", read.document->objects[3], true},
        {"said not against the rule", read.document->objects[2], false},
    };
    for (const auto& row : rows) EXPECT_EQ(row.uses, usesModelMaterials(row.object)) << row.name;
}

TEST(SceneFileText, NumbersAreWrittenShortAndTheFileSaysWhatItIs) {
    const std::string text = writeSceneText(awkwardNumbers());
    // Found at position 0, so the format name and version open the file, ahead of the scene
    // itself.
    EXPECT_EQ(0u, text.find("{\n  \"format\": \"scene-editor-scene\",\n  \"version\": 1,\n")) << text;
    // The background's first number is 0.1f. Widened to double before printing, it would come out
    // as 0.10000000149011612.
    EXPECT_NE(std::string::npos, text.find("0.1,")) << "floats in their shortest form";
    EXPECT_EQ(std::string::npos, text.find("0.100000")) << text;
    EXPECT_EQ('\n', text.back());
    EXPECT_NE(std::string::npos, writeSceneText(fileReferences()).find("\"texture\": null"));
    // Only a file that needs the byte escape is of the version that has it, so the
    // others open in an editor that reads version 1 alone.
    EXPECT_NE(std::string::npos, writeSceneText(fileReferences()).find("\"version\": 1,"));
    const std::string escaped = writeSceneText(bytesThatAreNotUtf8());
    EXPECT_NE(std::string::npos, escaped.find("\"version\": 2,")) << escaped;
    EXPECT_NE(std::string::npos, escaped.find("\"name\": \"caf\\u0000e9.obj\"")) << escaped;
}

// The scene as a tree of JSON values dumped with an indent of 2: how the editor wrote its
// files before it wrote their text directly, and what every file written since must match.
std::string dumpedAsATree(const SceneDocument& document) {
    using Tree =
        nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;
    // The tree's number type is float, so the dump gives the shortest digits that bring back the
    // same float. Its ordered map keeps members in the order they are first assigned, which makes
    // the order of the assignments below the order in the file.
    const auto vec3 = [](const glm::vec3& v) { return Tree::array({v.x, v.y, v.z}); };
    // One flag serves the strings of all objects, so a single escaped name, mesh or texture is
    // enough to raise the version of the whole file.
    bool escaped = false;
    const auto stored = [&](const std::string& bytes) { return storableText(bytes, &escaped); };
    Tree root;
    root["format"] = kSceneFormatName;
    // Assigned now to hold second place in the file. Whether an escape is needed is known only
    // after the objects, and assigning the member again then changes its value but not its place.
    root["version"] = kSceneFormatFirstVersion;
    root["background"] = vec3(document.background);
    // The ordered map keeps its members in a vector, so adding another member to root may move
    // them and leave this reference dangling. Finish with view before root gets "objects".
    Tree& view = root["view"];
    view["fov"] = document.view.fov;
    view["orbit"]["yaw"] = document.view.yaw;
    view["orbit"]["pitch"] = document.view.pitch;
    view["camera"]["target"] = vec3(document.view.cameraTarget);
    view["camera"]["distance"] = document.view.cameraDistance;
    Tree objects = Tree::array();
    for (const SceneFileObject& object : document.objects) {
        Tree out;
        out["name"] = stored(object.name);
        out["mesh"] = stored(object.mesh);
        // No texture is stored as null, not as an empty string, which the reader refuses.
        out["texture"] = object.texture.empty() ? Tree(nullptr) : Tree(stored(object.texture));
        out["color"] = vec3(object.color);
        out["translation"] = vec3(object.translation);
        out["rotation"] = vec3(object.rotation);
        out["scale"] = vec3(object.scale);
        objects.push_back(out);
    }
    root["objects"] = std::move(objects);
    if (escaped) root["version"] = kSceneFormatVersion;
    // Characters beyond ASCII are written as they are, since the third argument is false. The
    // strict handler throws on ill-formed UTF-8, so every string must have gone through
    // storableText first. The dump ends without a line break, hence the one added.
    return root.dump(2, ' ', false, Tree::error_handler_t::strict) + "\n";
}

TEST(SceneFileText, TheTextIsByteForByteTheDumpOfTheScenesJsonTree) {
    SceneDocument strings;
    // Each string is used as name, mesh and texture alike, so escaping is compared in all three
    // places. The texts are only written and never read back, which is why an empty mesh may stand
    // among them. The row cut short ends after two bytes of a three-byte character.
    const char* const names[] = {"",
                                 "plain",
                                 "a \"quote\"",
                                 "back\\slash",
                                 "tab\tand\nline",
                                 "bell\x07",
                                 "\x7f delete",
                                 "ünïcödé 椅子",
                                 "bad \xff\xfe utf-8",
                                 "cut \xe6\xa4",
                                 "/abs/path.obj"};
    for (const char* name : names) strings.objects.push_back(object(name, name, name));
    SceneDocument numbers = awkwardNumbers();
    // More numbers a float holds only roughly: 1e-45f becomes the smallest positive float, and
    // 123456789 becomes 123456792, because floats of that size lie 8 apart.
    numbers.objects[0].color = glm::vec3(-0.0f, 1e-45f, 123456789.0f);
    numbers.objects[0].rotation = glm::vec3(0.5f, 100.0f, 1e16f);
    // Very small and very large numbers can be spelt with plain digits or with an exponent, as
    // 0.0001 against 1e-5. The writer must choose as the dump does.
    numbers.objects[0].scale = glm::vec3(1e-5f, 0.0001f, 1e15f);
    const struct {
        const char* name;
        SceneDocument document;
    } rows[] = {
        {"empty scene", SceneDocument{}},        {"awkward numbers", numbers},
        {"fifty objects", fiftyObjects()},       {"file references and odd names", fileReferences()},
        {"strings that need escaping", strings}, {"bytes that are not UTF-8", bytesThatAreNotUtf8()},
    };
    for (const auto& row : rows) EXPECT_EQ(dumpedAsATree(row.document), writeSceneText(row.document)) << row.name;
}

// A file as a person would write it: integers for floats, members in another order.
TEST(SceneFileText, AHandWrittenFileReads) {
    const char* text = R"({
      "version": 1, "format": "scene-editor-scene",
      "objects": [
        {"scale": [1, 1, 1], "rotation": [0, 90, 0], "translation": [-2, 0, 0.5],
         "color": [1, 0, 0], "texture": "builtin:sun", "mesh": "builtin:cone", "name": "red cone"}
      ],
      "view": {"camera": {"distance": 12, "target": [0, 1, 0]}, "orbit": {"pitch": -30, "yaw": 45}, "fov": 60},
      "background": [0.2, 0.2, 0.2]
    })";
    const SceneReadResult read = readSceneText(text);
    ASSERT_TRUE(read.document.has_value()) << describeSceneRead(read);
    const SceneDocument& d = *read.document;
    // All three parts are 0.2f: the decimal text has to turn into the very float the compiler
    // makes of the literal.
    EXPECT_EQ(glm::vec3(0.2f), d.background);
    EXPECT_EQ(60.0f, d.view.fov);
    EXPECT_EQ(45.0f, d.view.yaw);
    EXPECT_EQ(-30.0f, d.view.pitch);
    EXPECT_EQ(glm::vec3(0.0f, 1.0f, 0.0f), d.view.cameraTarget);
    // Written as the integer 12 in the text, which the reader must take where it keeps a float.
    EXPECT_EQ(12.0f, d.view.cameraDistance);
    ASSERT_EQ(1u, d.objects.size());
    EXPECT_EQ("red cone", d.objects[0].name);
    EXPECT_EQ("builtin:cone", d.objects[0].mesh);
    EXPECT_EQ("builtin:sun", d.objects[0].texture);
    EXPECT_EQ(glm::vec3(-2.0f, 0.0f, 0.5f), d.objects[0].translation);
    EXPECT_EQ(glm::vec3(0.0f, 90.0f, 0.0f), d.objects[0].rotation);
}

// The example the README gives opens, so the documentation cannot drift from the reader.
TEST(SceneFileText, TheReadmeExampleOpens) {
    std::ifstream readme(fs::path(EDITOR_SOURCE_DIR) / "README.md");
    // The extra brackets round the first argument keep this from being parsed as the declaration
    // of a function. A README that cannot be opened gives an empty text, which the check for a
    // start below turns into a failure.
    const std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
    // The first json block of the README is the one taken, so a block placed before it would have
    // to be a whole scene too.
    const std::size_t start = text.find("```json\n");
    ASSERT_NE(std::string::npos, start);
    const std::size_t end = text.find("```", start + 8);
    // 8 is the length of the opening fence: three backticks, "json" and the line break.
    const SceneReadResult read = readSceneText(text.substr(start + 8, end - start - 8));
    ASSERT_TRUE(read.document.has_value()) << describeSceneRead(read);
    ASSERT_EQ(1u, read.document->objects.size());
    EXPECT_EQ("models/chair.obj", read.document->objects[0].mesh);
    EXPECT_EQ(40.0f, read.document->view.fov);
}

// A valid one-object file with one member's value replaced by other JSON text.
nlohmann::ordered_json validScene() {
    SceneDocument d;
    // Has a texture, so the rows can damage any of the members that must be present. The optional
    // ones are absent and get added by the rows that need them.
    d.objects.push_back(object("cube", "builtin:cube", "builtin:sun"));
    return nlohmann::ordered_json::parse(writeSceneText(d));
}

// The pointer names the value to replace, as /objects/0/scale/1 names the second scale number. A
// last member that does not exist is created, which is how rows add unknown and optional members.
// The replacement must itself be valid JSON, or the parse throws.
std::string validWith(const char* pointer, const std::string& json) {
    nlohmann::ordered_json scene = validScene();
    scene[nlohmann::ordered_json::json_pointer(pointer)] = nlohmann::ordered_json::parse(json);
    return scene.dump(2);
}

// Moves a value to a new name. The result has both an unknown member and a missing one, and the
// rows using it expect the unknown one to be reported, as that points at the misspelling.
std::string renamed(const char* parent, const char* from, const char* to) {
    nlohmann::ordered_json scene = validScene();
    nlohmann::ordered_json& holder = scene[nlohmann::ordered_json::json_pointer(parent)];
    holder[to] = holder[from];
    holder.erase(from);
    return scene.dump(2);
}

std::string withoutMember(const char* parent, const char* member) {
    nlohmann::ordered_json scene = validScene();
    // An empty parent is the pointer to the whole document, so it removes a member of the top
    // object.
    scene[nlohmann::ordered_json::json_pointer(parent)].erase(member);
    return scene.dump(2);
}

// For bytes no JSON library would write.
std::string textReplaced(const std::string& from, const std::string& to) {
    std::string text = validScene().dump(2);
    // Replaces the first match only, and the piece must be spelt as dump(2) spells it: a piece
    // that is not found makes replace throw. Searching for "cube" with both quotes hits the name
    // and passes by "builtin:cube".
    return text.replace(text.find(from), from.size(), to);
}

// A version 2 file whose object's name is the given JSON string content.
std::string versionTwoNamed(const std::string& name) {
    // Version 2 is the one that knows the byte escape. In version 1 the same name is refused for
    // its NUL alone.
    std::string text = validWith("/version", "2");
    const std::string from = "\"name\": \"cube\"";
    // The name goes in as raw text, after the tree has been dumped, so its escapes reach the
    // reader just as the row spells them.
    return text.replace(text.find(from), from.size(), "\"name\": \"" + name + "\"");
}

// Built as text by hand, so the scene writer has no part in it, and kept compact because some
// callers ask for a hundred thousand objects.
std::string manyObjects(std::size_t count) {
    std::string objects;
    for (std::size_t i = 0; i < count; ++i) {
        // Commas go before every object but the first. A count of 0 would leave an empty list,
        // still valid JSON.
        if (i > 0) objects += ",";
        objects += R"({"name":"c","mesh":"builtin:cube","texture":null,"color":[1,1,1],)"
                   R"("translation":[0,0,0],"rotation":[0,0,0],"scale":[1,1,1]})";
    }
    return R"({"format":"scene-editor-scene","version":1,"background":[0,0,0],)"
           R"("view":{"fov":45,"orbit":{"yaw":0,"pitch":0},"camera":{"target":[0,0,0],"distance":10}},"objects":[)" +
           objects + "]}";
}

// Apart from a few rows that are no scene at all, each text is a valid scene with one thing wrong,
// so the expected piece can only come from that one fault.
TEST(SceneFileText, BrokenAndHostileTextIsRefusedWithAReason) {
    const struct {
        const char* name;
        // Some numbers sit just past a limit of their type. 4294967297 is 2^32 + 1, which would
        // pass for version 1 if cut to 32 bits. 1e39 fits a double but not a float, so it is
        // refused by the field that holds it, while 1e999 does not even fit a double and is
        // refused as the text is parsed.
        std::string text;
        const char* reason; // a piece of the error
    } rows[] = {
        {"empty", "", "not JSON"},
        {"plain text", "this is not a scene", "not JSON"},
        {"cut short", writeSceneText(fiftyObjects()).substr(0, 300), "not JSON"},
        {"trailing garbage", writeSceneText(SceneDocument{}) + "}", "not JSON"},
        {"ill-formed UTF-8", textReplaced("\"cube\"", "\"\xC3\x28\""), "not JSON"},
        {"an array at the top", "[1, 2, 3]", "expected a JSON object"},
        {"another program's JSON", R"({"name": "x", "version": 1})", "not a scene of this editor"},
        {"format of another type", validWith("/format", "7"), "not a scene of this editor"},
        {"another format", validWith("/format", "\"scene-editor-scene2\""), "not a scene of this editor"},
        {"a later version", validWith("/version", "3"), "version 3 is not known"},
        {"no version", withoutMember("", "version"), "\"version\" is missing"},
        {"version as text", validWith("/version", "\"1\""), "\"version\" must be an integer"},
        {"version as a fraction", validWith("/version", "1.5"), "\"version\" must be an integer"},
        {"version 0", validWith("/version", "0"), "version 0 is not known"},
        {"a negative version", validWith("/version", "-1"), "version -1 is not known"},
        {"a version that is 1 in its low 32 bits", validWith("/version", "4294967297"),
         "version 4294967297 is not known"},
        {"no background", withoutMember("", "background"), "\"background\" is missing"},
        {"misspelt member", renamed("/objects/0", "translation", "translaton"), "unknown member \"translaton\""},
        {"opacity above 1", validWith("/objects/0/opacity", "1.5"), "objects[0].opacity"},
        {"opacity as text", validWith("/objects/0/opacity", "\"0.5\""), "objects[0].opacity"},
        {"modelMaterials as text", validWith("/objects/0/modelMaterials", "\"yes\""),
         "objects[0].modelMaterials: expected true or false"},
        {"a negative glTF mesh", validWith("/objects/0/gltfMesh", "-1"),
         "objects[0].gltfMesh: expected a whole number"},
        {"a glTF mesh past the limit", validWith("/objects/0/gltfMesh", "16777216"), "objects[0].gltfMesh"},
        {"a fractional glTF mesh", validWith("/objects/0/gltfMesh", "1.5"), "objects[0].gltfMesh"},
        {"no scale", withoutMember("/objects/0", "scale"), "objects[0]: \"scale\" is missing"},
        {"colour of two numbers", validWith("/objects/0/color", "[1, 1]"), "objects[0].color: expected an array of 3"},
        {"colour as text", validWith("/objects/0/color", "\"red\""), "objects[0].color: expected an array of 3"},
        {"a string for a number", validWith("/objects/0/scale/1", "\"2\""), "objects[0].scale[1]: expected a number"},
        {"null for a number", validWith("/objects/0/rotation/0", "null"), "expected a number, found null"},
        {"a boolean for a number", validWith("/background/2", "true"), "background[2]: expected a number"},
        {"beyond float", validWith("/objects/0/translation/0", "1e39"), "not finite as a float"},
        {"beyond double", textReplaced("\"translation\": [\n        0.0", "\"translation\": [\n        1e999"),
         "not JSON"},
        {"objects not a list", validWith("/objects", "{}"), "\"objects\": expected an array"},
        {"an object that is a number", validWith("/objects/0", "3"), "objects[0]: expected an object"},
        {"name of another type", validWith("/objects/0/name", "5"), "objects[0].name: expected a string"},
        {"name too long", validWith("/objects/0/name", "\"" + std::string(kMaxSceneNameBytes + 1, 'n') + "\""),
         "longer than"},
        {"NUL in a path", validWith("/objects/0/mesh", "\"a\\u0000.obj\""), "NUL"},
        {"empty mesh", validWith("/objects/0/mesh", "\"\""), "objects[0].mesh: empty"},
        {"no mesh", validWith("/objects/0/mesh", "null"), "objects[0].mesh: expected a string"},
        {"unknown built-in shape", validWith("/objects/0/mesh", "\"builtin:teapot\""), "no built-in shape"},
        {"a shape as texture", validWith("/objects/0/texture", "\"builtin:cube\""), "no built-in texture"},
        {"empty texture", validWith("/objects/0/texture", "\"\""), "null means no texture"},
        {"a view that is a list", validWith("/view", "[]"), "view: expected an object"},
        {"zoom instead of fov", renamed("/view", "fov", "zoom"), "unknown member \"zoom\""},
        {"an unknown member at the top", validWith("/thumbnail", "\"x.png\""),
         "the file: unknown member \"thumbnail\""},
        {"an unknown member in view", validWith("/view/near", "0.1"), "view: unknown member \"near\""},
        {"an unknown member in view.orbit", validWith("/view/orbit/roll", "0"), "view.orbit: unknown member \"roll\""},
        {"an unknown member in view.camera", validWith("/view/camera/up", "[0, 1, 0]"),
         "view.camera: unknown member \"up\""},
        {"an unknown member in an object", validWith("/objects/0/visible", "true"),
         "objects[0]: unknown member \"visible\""},
        {"field of view 0", validWith("/view/fov", "0"), "view.fov"},
        {"field of view 180", validWith("/view/fov", "180"), "view.fov"},
        {"looking straight down", validWith("/view/orbit/pitch", "90"), "view.orbit.pitch"},
        {"camera inside its target", validWith("/view/camera/distance", "0"), "view.camera.distance"},
        {"camera beyond the far plane", validWith("/view/camera/distance", "2e6"), "view.camera.distance"},
        {"a member given twice", textReplaced("\"fov\": 45.0", "\"fov\": 45.0, \"fov\": 60.0"),
         "the member \"fov\" is given twice"},
        {"a member given twice deeper", textReplaced("\"scale\"", "\"name\": \"again\", \"scale\""),
         "the member \"name\" is given twice"},
        {"a member given twice, once spelt with escapes",
         textReplaced("\"fov\": 45.0", "\"fov\": 45.0, \"f\\u006fv\": 60.0"), "the member \"fov\" is given twice"},
        {"members alike but for an escape", textReplaced("\"fov\": 45.0", "\"fov\": 45.0, \"fov\\n\": 60.0"),
         "view: unknown member \"fov\n\""},
        {"a member name holding a quote and a colon", textReplaced("\"fov\": 45.0", "\"fov\": 45.0, \"a\\\":[\": 1"),
         "view: unknown member \"a\":[\""},
        {"colour below 0", validWith("/objects/0/color/2", "-2"), "objects[0].color[2]: -2 lies outside 0 to 1"},
        {"background above 1", validWith("/background/0", "1.5"), "background[0]: 1.5 lies outside 0 to 1"},
        {"a byte escape in version 1", validWith("/objects/0/name", "\"caf\\u0000e9\""), "NUL"},
        {"a broken byte escape", versionTwoNamed("a\\u0000zz"),
         "objects[0].name: holds a NUL character that begins no"},
        {"an escaped letter", versionTwoNamed("\\u000041"), "objects[0].name: holds a NUL character that begins no"},
        {"too many objects", manyObjects(kMaxSceneObjects + 1),
         "100001 objects, more than the 100000 a scene can hold"},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), "nested more than"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const BoundedRun run = runBounded([&] {
            const SceneReadResult read = readSceneText(row.text);
            // A text that opens by mistake gives a word found in no row's reason, so the row fails
            // and its message says what happened.
            return read.document ? std::string("OPENED") : describeSceneRead(read);
        });
        // A row that did not finish has no result to search, so the test stops here with the
        // cause.
        ASSERT_TRUE(run.finished) << run.failure;
        EXPECT_NE(std::string::npos, run.result.find(row.reason)) << "refused with: " << run.result;
        expectWithinRowBounds(run, std::string("scene ") + row.name);
    }
}

// readSceneText reads plain text straight from its bytes and anything else by way of a
// JSON tree: both must give the same document, to the sign of a zero, however the text is
// spelt, and the straight way must take what the editor writes (else a big scene opens at
// the tree's pace).
TEST(SceneFileText, PlainTextReadStraightFromItsBytesGivesWhatTheTreeGives) {
    // Spells numbers in ways the writer does not. Two of the translations do not fit a signed
    // 64-bit integer, one of them by just 1, and 1e-50 is too small for any float but zero. An
    // integer has no negative zero while a float has, so -0 and -0.0 may differ in sign, and both
    // ways of reading must still agree.
    const char* spelt_by_hand = "{\"objects\":[{\"gltfMesh\":3,\"modelMaterials\":false,\"opacity\":0.25,"
                                "\"scale\":[1E2,1e+0,2.5e-1],\"rotation\":[-0,-0.0,0],"
                                "\"translation\":[12345678901234567890123,-9223372036854775809,1e-50],"
                                "\"color\":[1,0.1,0],\"texture\":null,\"mesh\":\"models/a.gltf\",\"name\":\"\"}],"
                                "\r\n\t\"view\" : {\"camera\":{\"distance\":12,\"target\":[0,1,0]},"
                                "\"orbit\":{\"pitch\":-30,\"yaw\":45},\"fov\":60},"
                                "\"background\":[0.2,0.2,0.2],\"version\":1,\"format\":\"scene-editor-scene\"} \n";
    const struct {
        const char* name;
        std::string text;
        bool straight; // read straight from the bytes, or else by way of the tree
    } rows[] = {
        {"an empty scene as written", writeSceneText(SceneDocument{}), true},
        {"awkward numbers as written", writeSceneText(awkwardNumbers()), true},
        {"fifty objects as written", writeSceneText(fiftyObjects()), true},
        {"members in another order, numbers spelt every way", spelt_by_hand, true},
        {"no objects, compact",
         R"({"format":"scene-editor-scene","version":2,"background":[0,0,0],)"
         R"("view":{"fov":45,"orbit":{"yaw":0,"pitch":0},)"
         R"("camera":{"target":[0,0,0],"distance":10}},"objects":[ ]})",
         true},
        {"names that need escapes", writeSceneText(fileReferences()), false},
        {"bytes that are not UTF-8", writeSceneText(bytesThatAreNotUtf8()), false},
        {"an escape in a member name", textReplaced("\"fov\"", "\"f\\u006fv\""), false},
        {"a byte-order mark", "\xEF\xBB\xBF" + writeSceneText(fiftyObjects()), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The tree's answer is the yardstick, so it has to open every row, including those the
        // straight way leaves alone.
        const SceneReadResult tree = readSceneTextThroughTree(row.text);
        ASSERT_TRUE(tree.document.has_value()) << describeSceneRead(tree);
        // No document here is not a refusal: it means the text is not plain enough and has to go
        // through the tree.
        const std::optional<SceneDocument> straight = readPlainSceneText(row.text);
        EXPECT_EQ(row.straight, straight.has_value()) << "taken straight from the bytes: " << straight.has_value();
        const SceneReadResult read = readSceneText(row.text);
        ASSERT_TRUE(read.document.has_value()) << describeSceneRead(read);
        // On rows taken straight this sets two separate readers against each other. On the others
        // it shows that the fallback is used and loses nothing.
        expectSameDocument(*tree.document, *read.document);
    }
}

TEST(SceneFileText, AScenesWorthOfValuesIsAcceptedButNotAFloodOfThem) {
    // Three million empty lists inside one list, about 9 MB of valid JSON. The size is far below
    // the file limit, so only a count of the values can stop it early.
    std::string flood = "[";
    for (int i = 0; i < 3000000; ++i) flood += "[],";
    flood += "0]";
    const BoundedRun run = runBounded([&] { return describeSceneRead(readSceneText(flood)); });
    ASSERT_TRUE(run.finished) << run.failure;
    expectWithinRowBounds(run, "scene a flood of values");
    EXPECT_LT(run.peakBytes, kRowBytes / 4) << "refused before a tree of them is built";
    EXPECT_NE(std::string::npos, run.result.find("far more than a scene holds")) << run.result;

    // The other side of the limit: the fullest scene allowed has a great many values as well and
    // must still open.
    EXPECT_TRUE(readSceneText(manyObjects(kMaxSceneObjects)).document.has_value());
}

// Documents such as a save might be asked to write: mostly ordinary, with now and then a
// value no file may hold, each one noted so that a failing case says what it was made of.
class DocumentMaker {
public:
    // The engine is seeded once and runs on from document to document, so case 30 depends on all
    // draws before it. Adding, removing or reordering a draw in the methods below changes every
    // later case.
    explicit DocumentMaker(unsigned seed) : random_(seed) {}

    SceneDocument make() {
        // The notes and the object counter belong to one document, so made() has to be asked
        // before the next call.
        made_.clear();
        objects_ = 0;
        SceneDocument d;
        d.background = vec3("background", colourValues());
        // The first value of each list is the ordinary one that most documents get, so it must be
        // valid. Of the others, nextafter gives the very next float past a limit, where a check
        // using < and a reader using <= would part ways.
        d.view.fov = number(
            "fov", {45.0f, kMinFov, kMaxFov, std::nextafter(kMinFov, 0.0f), std::nextafter(kMaxFov, 1e9f), 0.0f});
        d.view.yaw = number("yaw", {0.0f, -7200.5f, 1e30f});
        d.view.pitch = number("pitch", {0.0f, kMaxPitch, -kMaxPitch, std::nextafter(kMaxPitch, 1e9f), -90.0f});
        d.view.cameraTarget = vec3("target", {0.0f, 1e-30f, -3.5f});
        d.view.cameraDistance = number("distance", {10.0f, kMaxCameraDistance, std::nextafter(kMaxCameraDistance, 1e9f),
                                                    0.0f, -1.0f, 8868.0f, std::numeric_limits<float>::min()});
        // Up to four objects, or none. More would leave few documents without a fault, and the
        // test needs plenty that open.
        const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 4)(random_);
        for (std::size_t i = 0; i < count; ++i) d.objects.push_back(sceneObject());
        return d;
    }

    // What was unusual in the last document made.
    std::string made() const { return made_.empty() ? "nothing unusual" : made_; }

private:
    // True in the given percentage of calls: the draw is from 1 to 100 inclusive, so 3 means three
    // in a hundred.
    bool now(int percent) { return std::uniform_int_distribution<int>(1, 100)(random_) <= percent; }

    template <typename T>
    T pick(const std::vector<T>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random_)];
    }

    static std::string shown(float value) {
        std::ostringstream text;
        // Nine significant digits tell any two floats apart, so a limit and its neighbour do not
        // look the same in a message.
        text << std::setprecision(9) << value;
        return text.str();
    }

    static std::vector<float> colourValues() {
        return {0.0f, 1.0f, 0.5f, 0.1f, -0.0f, std::nextafter(1.0f, 2.0f), -1e-7f, -2.0f};
    }

    // One of the field's own values, and now and then one that is hostile for any field.
    float number(const std::string& what, const std::vector<float>& usual) {
        static const std::vector<float> hostile = {std::numeric_limits<float>::infinity(),
                                                   -std::numeric_limits<float>::infinity(),
                                                   std::numeric_limits<float>::quiet_NaN(),
                                                   std::numeric_limits<float>::max(),
                                                   std::numeric_limits<float>::lowest(),
                                                   std::numeric_limits<float>::denorm_min(),
                                                   -0.0f};
        // Three in a hundred are hostile, a quarter of the rest come from the field's own list,
        // where the ordinary value may be drawn as well, and the others take the ordinary value.
        const float value = now(3) ? pick(hostile) : now(25) ? pick(usual) : usual.front();
        // The sign is looked at because -0.0 compares equal to an ordinary 0.0 and would go
        // unnoted. A NaN differs from everything and is noted too.
        if (value != usual.front() || std::signbit(value)) made_ += what + "=" + shown(value) + " ";
        return value;
    }

    glm::vec3 vec3(const std::string& what, const std::vector<float>& usual) {
        // Seven in ten vectors take the ordinary value in all three parts. Each part is another
        // chance of a fault, so drawing them every time would leave few documents that open.
        if (!now(30)) return glm::vec3(usual.front());
        return glm::vec3(number(what + "[0]", usual), number(what + "[1]", usual), number(what + "[2]", usual));
    }

    std::string text(const std::string& what, const std::vector<std::string>& usual) {
        // The strings holding a NUL are given their lengths, or they would end at it. The longest
        // names come in exactly at the limit and one byte past it, and one has the allowed number
        // of bytes but ends in one that must be escaped, so its stored form is longer than the
        // name itself.
        static const std::vector<std::string> odd = {
            "",
            "tab\tline\nbell\x07 \x1b[31m",
            "a \"quoted\" \\ name",
            "ünïcödé 椅子",
            "caf\xE9.obj",
            "\xFF\xFE",
            "cut \xE6\xA4",
            std::string("nul\0inside", 10),
            std::string("a\0e9", 4), // a NUL followed by what looks like a byte escape
            std::string(kMaxSceneNameBytes, 'n'),
            std::string(kMaxSceneNameBytes + 1, 'n'),
            std::string(kMaxScenePathBytes + 1, 'p'),
            std::string(kMaxSceneNameBytes - 1, 'n') + "\xE9",
            "builtin:teapot",
            "builtin:sun",
            "builtin:cube",
        };
        if (!now(6)) return pick(usual);
        std::string value = pick(odd);
        // At most 24 bytes are shown, together with the full length, which is what tells the
        // overlong strings apart.
        made_ += what + "=\"" + printableText(value.substr(0, 24)) + "\"(" + std::to_string(value.size()) + ") ";
        return value;
    }

    SceneFileObject sceneObject() {
        // Spelt as the reader spells a place in the file, so a case's notes can be set beside the
        // reason it was refused.
        const std::string at = "objects[" + std::to_string(objects_++) + "]";
        SceneFileObject o;
        o.name = text(at + ".name", {"chair", "object 7", ""});
        o.mesh = text(at + ".mesh", {"builtin:cube", "builtin:torus", "models/chair.obj", "/srv/table.obj"});
        o.texture = text(at + ".texture", {"", "builtin:sun", "textures/wood.png"});
        o.color = vec3(at + ".color", colourValues());
        o.translation = vec3(at + ".translation", {0.0f, -2.5f, 1e-7f});
        o.rotation = vec3(at + ".rotation", {0.0f, 359.999f, 16777217.0f});
        o.scale = vec3(at + ".scale", {1.0f, 0.0f, 1e30f});
        // Left unset nine times in ten, as are the two members below, so that objects without the
        // optional members stay the common kind.
        if (now(10)) o.opacity = number(at + ".opacity", {1.0f, 0.5f, 0.0f, -0.25f, std::nextafter(1.0f, 2.0f)});
        if (now(10)) o.modelMaterials = now(50);
        if (now(10)) {
            // The highest numbers straddle the limit: the last one below it and the limit itself.
            o.fileMesh = pick(std::vector<int>{0, 3, kMaxSceneFileMesh - 1, kMaxSceneFileMesh});
            made_ += at + ".gltfMesh=" + std::to_string(o.fileMesh) + " ";
        }
        return o;
    }

    // Carried on from one document to the next, unlike the two fields below it, which make()
    // resets.
    std::mt19937 random_;
    std::string made_;
    std::size_t objects_ = 0;
};

// The save's check is the reader's verdict on what would be written: the same yes or no,
// the same reason, and on a yes the very document back.
void expectCheckAgreesWithReadingBack(const SceneDocument& document, const std::string& name,
                                      std::set<std::string>* reasons = nullptr) {
    // An empty string means the document may be saved, otherwise it is the reason why not.
    const std::string checked = checkSceneDocument(document);
    // The writer writes any document, valid or not. A number that is not finite has no spelling in
    // JSON and is written as null, so the reader's reason speaks of null and the check must say
    // the same.
    const std::string text = writeSceneText(document);
    const SceneReadResult read = readSceneText(text);
    const std::string read_reason = describeSceneRead(read);
    // On disagreement this leaves only the helper, so a caller running many cases has to look for
    // a fatal failure itself.
    ASSERT_EQ(checked.empty(), read.read())
        << name << ": the check " << (checked.empty() ? "accepts" : "refuses (" + checked + ")")
        << " but reading the written text " << (read.read() ? "accepts" : "refuses (" + read_reason + ")") << "\n"
        << printableText(text.substr(0, 1500));
    if (read.read()) {
        SCOPED_TRACE(name + ": read back");
        expectSameDocument(document, *read.document);
    } else {
        // The whole reason is compared, not a piece. With several faults in one document, the
        // check must therefore name the same one first as the reader does.
        EXPECT_EQ(read_reason, checked) << name;
        if (reasons != nullptr) reasons->insert(read_reason);
    }
}

TEST(SceneFileCheck, ADocumentIsRefusedExactlyWhenItsTextWouldNotReadBack) {
    // A fixed seed makes a failing case come up again under the same number on the same standard
    // library. The distributions may draw differently on another one.
    DocumentMaker maker(29);
    std::set<std::string> reasons;
    std::size_t accepted = 0;
    for (int i = 0; i < 4000; ++i) {
        const SceneDocument document = maker.make();
        const std::string name = "case " + std::to_string(i) + " (" + maker.made() + ")";
        expectCheckAgreesWithReadingBack(document, name, &reasons);
        // Without this, one fault in the check could print thousands of cases. The first one is
        // enough to work from.
        if (::testing::Test::HasFatalFailure()) return;
        accepted += checkSceneDocument(document).empty() ? 1 : 0;
    }
    // A tenth of the 4000 cases. If nearly all were refused, the comparison of documents read back
    // would hardly be tried.
    EXPECT_GT(accepted, 400u) << "the cases must hold many that open";
    // Every rule a document can break was broken by some case, or the agreement says little.
    const char* const broken[] = {
        "background[",
        "lies outside 0 to 1",
        "view.fov:",
        "view.orbit.pitch:",
        "view.camera.distance:",
        "expected a number, found null",
        "longer than",
        "holds a NUL character",
        "holds a NUL character that begins no byte escape",
        "no built-in shape",
        "no built-in texture",
        ".mesh: empty",
        ".opacity:",
        ".gltfMesh: expected a whole number",
    };
    // Each piece has to occur in at least one reason the reader gave. If a change to the draws
    // leaves a rule unbroken, the message names the missing piece, and more cases or another seed
    // can bring it back.
    for (const char* piece : broken) {
        const bool seen =
            std::any_of(reasons.begin(), reasons.end(), [&](const std::string& r) { return r.find(piece) != r.npos; });
        EXPECT_TRUE(seen) << "no case was refused with \"" << piece << "\"";
    }
}

TEST(SceneFileCheck, ScenesPastTheObjectAndValueLimitsAreRefusedAsTheReaderWould) {
    SceneDocument many;
    // One past the limit, and every object is valid by itself, so the count is the only fault.
    many.objects.assign(kMaxSceneObjects + 1, object("c", "builtin:cube"));
    expectCheckAgreesWithReadingBack(many, "one object too many");
    EXPECT_NE(std::string::npos, checkSceneDocument(many).find("100001 objects")) << checkSceneDocument(many);
    // Far enough past, the reader's first pass stops at the count of values instead: it lets
    // by a full scene of objects with every optional member and a tenth more plain ones,
    // 2,500,000 values, which 124,999 plain objects of 20 values and the 20 beside them fill.
    many.objects.resize(125000);
    // The objects added by the resize are left at their defaults, with no name or mesh set. That
    // does not matter here, as both count limits are reported before a fault in a single object.
    expectCheckAgreesWithReadingBack(many, "past the count of values");
    EXPECT_NE(std::string::npos, checkSceneDocument(many).find("values, far more")) << checkSceneDocument(many);
    // One fewer is the most values the reader counts and lets by, to refuse by the objects.
    many.objects.pop_back();
    expectCheckAgreesWithReadingBack(many, "the most values a file may have");
    EXPECT_NE(std::string::npos, checkSceneDocument(many).find("124999 objects")) << checkSceneDocument(many);
    // The smallest document, at the far end from the limits.
    expectCheckAgreesWithReadingBack(SceneDocument{}, "the empty scene");
}

// Gives each test an empty folder of its own and removes it afterwards, so the files it needs can
// be made freely.
class SceneFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test programs running at the same time out of each other's
        // folders.
        folder = fs::temp_directory_path() / ("scene-file-" + std::to_string(::getpid()));
        // Clears what an earlier run that was killed, and had the same process number, may have
        // left behind.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

TEST_F(SceneFileOnDisk, OnlyARegularFileOfAtMost256MBIsRead) {
    const fs::path good = folder / "good.json";
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before anything reads it or changes its size.
    std::ofstream(good) << manyObjects(kMaxSceneObjects);
    const fs::path huge = folder / "huge.json";
    std::ofstream(huge) << " ";
    fs::resize_file(huge, kMaxSceneFileBytes + 1); // sparse: costs no disk
    const fs::path fifo = folder / "pipe.json";
    // Opening a pipe for reading waits until someone writes to it, and nobody does here. A reader
    // that opened first and looked at the kind of file later would hang.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    fs::create_directory(folder / "dir.json");

    // The largest scene allowed opens from disk as well, so the refusals below do not come from a
    // limit set too low.
    const SceneReadResult read = readSceneFile(good.string());
    ASSERT_TRUE(read.document.has_value()) << describeSceneRead(read);
    EXPECT_EQ(kMaxSceneObjects, read.document->objects.size());

    const struct {
        fs::path path;
        const char* reason;
    } rows[] = {
        {folder / "missing.json", "it does not exist"},
        {huge, "larger than 256 MB"},
        {fifo, "not a regular file"},
        {folder / "dir.json", "not a regular file"},
        {"/dev/zero", "not a regular file"},
    };
    for (const auto& row : rows) {
        // Run within bounds because a mistake on the pipe or on /dev/zero would show as an endless
        // wait or endless memory, not as a wrong answer.
        const BoundedRun run = runBounded([&] { return describeSceneRead(readSceneFile(row.path.string())); });
        ASSERT_TRUE(run.finished) << row.path << ": " << run.failure;
        expectWithinRowBounds(run, "scene file " + row.path.string());
        EXPECT_NE(std::string::npos, run.result.find(row.reason)) << row.path << ": " << run.result;
        // None of them is read: the one over the limit is refused by its size alone.
        EXPECT_LT(run.peakBytes, kMaxSceneFileBytes / 4) << row.path;
    }
}

// Goes both ways through each row: the path to the reference stored in the file, then the
// reference back to the path, seen from the folder the scene lies in.
TEST(SceneFileReferences, FilesBelowTheSceneAreRelativeOthersAbsolute) {
    const struct {
        const char* path;
        const char* reference;
    } rows[] = {
        {"/home/u/scenes/chair.obj", "chair.obj"},
        {"/home/u/scenes/models/deep/chair.obj", "models/deep/chair.obj"},
        {"/home/u/chair.obj", "/home/u/chair.obj"},
        {"/home/u/scenes2/chair.obj", "/home/u/scenes2/chair.obj"}, // a shared prefix is not "below"
        {"/home/u/scenes", "/home/u/scenes"},
        {"/other/chair.obj", "/other/chair.obj"},
        {"builtin:cube", "builtin:cube"},
    };
    for (const auto& row : rows) {
        // The folder itself is not below itself, so it stays absolute like the paths outside it. A
        // built-in name is no path and passes through unchanged.
        EXPECT_EQ(row.reference, referenceForPath(row.path, "/home/u/scenes")) << row.path;
        EXPECT_EQ(fs::path(row.path).lexically_normal().string(), pathForReference(row.reference, "/home/u/scenes"))
            << row.reference;
    }
    // A reference written by hand may climb out of the scene's folder: scenes/.. cancels out and
    // the single dot goes, which leaves /home/u/shared/a.obj.
    EXPECT_EQ("/home/u/shared/a.obj", pathForReference("../shared/./a.obj", "/home/u/scenes"));
    EXPECT_EQ(0, builtinMeshIndex("builtin:sphere"));
    EXPECT_EQ(4, builtinMeshIndex("builtin:cone"));
    // -1 means no built-in shape. It is the answer for a built-in texture's name, and for a
    // shape's name without the prefix, which could be an ordinary file.
    EXPECT_EQ(-1, builtinMeshIndex("builtin:sun"));
    EXPECT_EQ(-1, builtinMeshIndex("cube"));
}

} // namespace
