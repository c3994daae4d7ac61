// Recovery files read back as what was written, and a damaged one, or one of another
// version, is refused with a reason and never opened.

#include <gtest/gtest.h>

#include <string>

#include "formats/recovery_file.h"
#include "temp_file.h"

namespace {

// Builds the record that the tests write out with the recovery writer and then read back, whole or
// damaged. The text is a one-line JSON header naming the scene file, followed by the scene's own
// text. A read gives either a record or a refusal, and a scene the scene reader refuses has its
// reason passed on inside the recovery file's refusal.
RecoveryRecord sampleRecord(const std::string& scene_file) {
    RecoveryRecord record;
    record.sceneFile = scene_file;
    SceneFileObject chair;
    chair.name = "chair.obj";
    chair.mesh = "/home/me/models/chair.obj";
    chair.translation = glm::vec3(1.5f, -2.0f, 0.25f);
    record.document.objects.push_back(chair);
    record.document.background = glm::vec3(0.2f, 0.3f, 0.4f);
    return record;
}

TEST(RecoveryFile, WhatIsWrittenReadsBack) {
    // An empty path goes through like the others, and the last one holds a byte that is not UTF-8
    // and a line break, which must not end the header line early.
    for (const std::string& scene_file :
         {std::string(), std::string("/home/me/room.json"), std::string("/home/me/caf\xE9\n.json")}) {
        const std::string text = writeRecoveryText(sampleRecord(scene_file));
        // Position 0 fixes the order of the header's members and the lack of spaces between them.
        EXPECT_EQ(0u, text.find("{\"format\":\"scene-editor-recovery\",\"version\":1,\"sceneFile\":")) << text;
        const RecoveryReadResult read = readRecoveryText(text);
        ASSERT_TRUE(read.record.has_value()) << read.refusal;
        EXPECT_EQ(scene_file, read.record->sceneFile);
        ASSERT_EQ(1u, read.record->document.objects.size());
        EXPECT_EQ("/home/me/models/chair.obj", read.record->document.objects[0].mesh);
        EXPECT_EQ(glm::vec3(1.5f, -2.0f, 0.25f), read.record->document.objects[0].translation);
        EXPECT_EQ(glm::vec3(0.2f, 0.3f, 0.4f), read.record->document.background);
        // Writing the record just read must give the same bytes, which also covers the members not
        // compared above.
        EXPECT_EQ(text, writeRecoveryText(*read.record));
    }
}

TEST(RecoveryFile, DamagedFilesAndOtherVersionsAreRefusedWithAReason) {
    const std::string good = writeRecoveryText(sampleRecord("/s/room.json"));
    // The header ends at the first line break, so this is the bare scene. Rows with a bad header
    // put it after theirs, which leaves the header as the only thing to refuse.
    const std::string scene = good.substr(good.find('\n') + 1);
    // The last two rows keep the good header and spoil the scene: one drops the final 40 bytes,
    // the other puts in a background whose first number, 2, lies above 1. That one resumes two
    // characters before "view" to keep the line's indent.
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } rows[] = {
        {"empty", "", "not a recovery file"},
        {"a scene file alone", scene, "not a recovery file"},
        {"no line after the header", "{\"format\":\"scene-editor-recovery\",\"version\":1,\"sceneFile\":\"\"}",
         "not a"},
        {"a later version", "{\"format\":\"scene-editor-recovery\",\"version\":2,\"sceneFile\":\"\"}\n" + scene,
         "version this editor does not read"},
        {"a version as text", "{\"format\":\"scene-editor-recovery\",\"version\":\"1\",\"sceneFile\":\"\"}\n" + scene,
         "version this editor does not read"},
        {"a format of another type", "{\"format\":7,\"version\":1,\"sceneFile\":\"\"}\n" + scene, "not a recovery"},
        {"no scene file member", "{\"format\":\"scene-editor-recovery\",\"version\":1}\n" + scene,
         "first line is damaged"},
        {"an extra member", "{\"format\":\"scene-editor-recovery\",\"version\":1,\"sceneFile\":\"\",\"x\":1}\n" + scene,
         "first line is damaged"},
        {"a broken byte escape",
         "{\"format\":\"scene-editor-recovery\",\"version\":1,\"sceneFile\":\"a\\u0000zz\"}\n" + scene,
         "first line is damaged"},
        {"a header that is not JSON", "{\"format\": oops\n" + scene, "not a recovery file"},
        {"a scene cut short", good.substr(0, good.size() - 40), "its scene is damaged: not JSON"},
        {"a scene the scene reader refuses",
         good.substr(0, good.find("\"background\"")) + "\"background\": [2, 0, 0]," +
             good.substr(good.find("\"view\"") - 2),
         "its scene is damaged: background[0]"},
    };
    for (const auto& row : rows) {
        const RecoveryReadResult read = readRecoveryText(row.text);
        EXPECT_FALSE(read.record.has_value()) << row.what;
        EXPECT_NE(std::string::npos, read.refusal.find(row.reason)) << row.what << ": " << read.refusal;
    }
    // The suffix turns the path of a file just written into one where nothing exists. The whole
    // refusal is compared here, not a piece of it.
    EXPECT_EQ("it does not exist", readRecoveryFile(writeTempFile("gone.scene", "") + ".missing").refusal);
}

} // namespace
