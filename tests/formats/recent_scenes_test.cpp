// The list of recent scenes reads back as written, newest first and at most ten, and a
// damaged list or one of another version is refused with a reason.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/recent_scenes.h"

namespace {

// Drives the recent-list writer, its text and file readers and the function that adds a path, with
// fixed inputs. A read gives either the paths or a refusal text, so the tests look at paths first
// and print the refusal when one was not expected.
TEST(RecentScenes, TheListReadsBackAsWrittenByteForByte) {
    // The lone byte E9 is not valid UTF-8 and the last path holds a real line break, so a writer
    // that stored paths raw, or one to a line, would not pass.
    const std::vector<std::string> paths = {"/home/me/room.json", "/home/me/caf\xE9.json", "/tmp/two\nlines.json"};
    const RecentScenesRead read = readRecentScenesText(writeRecentScenesText(paths));
    ASSERT_TRUE(read.paths.has_value()) << read.refusal;
    EXPECT_EQ(paths, *read.paths);
    EXPECT_EQ(std::vector<std::string>{}, readRecentScenesText(writeRecentScenesText({})).paths.value());
}

TEST(RecentScenes, TheNewestComesFirstOnceAndTheOldestPastTenGoes) {
    std::vector<std::string> paths;
    // Each result is fed back in. Twelve additions, 0 to 11, into ten places push out 0 and 1,
    // which leaves 11 in front and 2 at the back.
    for (int i = 0; i < 12; ++i) paths = withRecentScene(paths, "/s/" + std::to_string(i) + ".json");
    ASSERT_EQ(kMaxRecentScenes, paths.size());
    EXPECT_EQ("/s/11.json", paths.front());
    EXPECT_EQ("/s/2.json", paths.back());
    // Path 5 is already listed. Adding it again takes it out of the middle, so 11 slips to second
    // place and the length stays ten.
    paths = withRecentScene(paths, "/s/5.json");
    EXPECT_EQ("/s/5.json", paths[0]);
    EXPECT_EQ("/s/11.json", paths[1]);
    EXPECT_EQ(kMaxRecentScenes, paths.size()) << "moved up, not added twice";
}

TEST(RecentScenes, ADamagedListOrOneOfAnotherVersionIsRefused) {
    // One path more than the limit of ten, each well formed, so only the count can cause the
    // refusal.
    const std::string eleven = [] {
        std::string list;
        for (int i = 0; i < 11; ++i) list += std::string(i ? "," : "") + "\"/s/" + std::to_string(i) + ".json\"";
        return list;
    }();
    const struct {
        const char* what;
        std::string text;
        // Looked for as a piece of the refusal, so the rest of the wording may change freely.
        const char* reason;
    } rows[] = {
        {"not JSON", "{ oops", "not JSON"},
        {"another file's JSON", R"({"format":"scene-editor-scene","version":1,"scenes":[]})", "not a list of recent"},
        {"a later version", R"({"format":"scene-editor-recent-scenes","version":2,"scenes":[]})", "version"},
        {"scenes not a list", R"({"format":"scene-editor-recent-scenes","version":1,"scenes":"/a.json"})", "damaged"},
        {"a path that is a number", R"({"format":"scene-editor-recent-scenes","version":1,"scenes":[7]})", "damaged"},
        {"an empty path", R"({"format":"scene-editor-recent-scenes","version":1,"scenes":[""]})", "damaged"},
        {"a broken escape", R"({"format":"scene-editor-recent-scenes","version":1,"scenes":["a\u0000zz"]})", "damaged"},
        {"eleven paths", R"({"format":"scene-editor-recent-scenes","version":1,"scenes":[)" + eleven + "]}", "damaged"},
        {"an extra member", R"({"format":"scene-editor-recent-scenes","version":1,"scenes":[],"x":1})", "damaged"},
    };
    for (const auto& row : rows) {
        const RecentScenesRead read = readRecentScenesText(row.text);
        EXPECT_FALSE(read.paths.has_value()) << row.what;
        EXPECT_NE(std::string::npos, read.refusal.find(row.reason)) << row.what << ": " << read.refusal;
    }
    // A file that is not there is no refusal, unlike a damaged one. Had it been refused, value()
    // would throw and fail the test.
    EXPECT_EQ(std::vector<std::string>{}, readRecentScenesFile("/nonexistent/recent-scenes.json").paths.value())
        << "no list yet is an empty one";
}

} // namespace
