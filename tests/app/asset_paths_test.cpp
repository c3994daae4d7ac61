/*
 * Checks the order in which an asset's places are searched, then looks for a real file through the
 * running program's folder. The first test hands findAsset a predicate in place of the disk, so
 * its rows need no files. The second asks executableFolder and locateAsset about the test binary
 * itself, so it depends on where the build puts that binary and on its name.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/asset_paths.h"

namespace {

TEST(AssetPaths, NextToTheProgramFirstThenInstalledThenTheWorkingDirectory) {
    const std::string relative = "resource/vs.vert";
    const std::string beside_program = "/opt/editor/bin/../resource/vs.vert";
    const std::string installed = "/opt/editor/bin/../share/scene-editor/resource/vs.vert";
    struct Case {
        const char* name;
        std::string folder;
        std::set<std::string> present;
        std::string expected;
    } cases[] = {
        {"beside the program wins",
         "/opt/editor/bin",
         {beside_program, installed, "../" + relative, relative},
         beside_program},
        {"installed below the program's prefix", "/opt/editor/bin", {installed, "../" + relative, relative}, installed},
        {"the build tree's layout from bin/", "/opt/editor/bin", {"../" + relative, relative}, "../" + relative},
        {"the source tree as working directory", "/opt/editor/bin", {relative}, relative},
        {"no program folder known", "", {beside_program, installed, relative}, relative},
        {"nowhere", "/opt/editor/bin", {}, ""},
    };
    for (const Case& c : cases) {
        // A path exists only when it is spelled exactly as in the row's set, so the candidates
        // must keep their "bin/../" part as it is joined.
        const std::string found =
            findAsset(c.folder, relative, [&](const std::string& path) { return c.present.count(path) > 0; });
        EXPECT_EQ(c.expected, found) << c.name;
    }
}

TEST(AssetPaths, TheProgramsFolderHoldsThisTestProgram) {
    const std::string folder = executableFolder();
    // Stops the test here, since front() on an empty string is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ('/', folder.front());
    // This program lies in build/bin; seen as an asset it is found through its own folder
    // whatever the working directory.
    EXPECT_EQ(folder + "/../bin/app_tests", locateAsset("bin/app_tests"));
    EXPECT_EQ("", locateAsset("bin/no-such-file"));
}

} // namespace
