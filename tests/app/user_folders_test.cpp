/*
 * Checks how the config and state folders are chosen from environment variables, and how a chosen
 * folder is then made on disk. The choice is tested without touching the real environment, since
 * tableOf turns a map into the lookup that configFolder and stateFolder read. Both give an empty
 * string when no absolute path is to be had, which ensureFolder in turn answers with a reason
 * instead of its empty success string.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/user_folders.h"

namespace {

namespace fs = std::filesystem;

EnvironmentLookup tableOf(const std::map<std::string, std::string>& variables) {
    // The map is captured by value, so the lookup owns the strings its pointers lead to. A missing
    // name gives nullptr and a name set to "" gives an empty string, which keeps unset and empty
    // apart.
    return [variables](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

TEST(UserFolders, FollowTheXdgRules) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        std::string config;
        std::string state;
    } cases[] = {
        {"both XDG folders set",
         {{"XDG_CONFIG_HOME", "/x/conf"}, {"XDG_STATE_HOME", "/x/st"}, {"HOME", "/home/u"}},
         "/x/conf/scene-editor",
         "/x/st/scene-editor"},
        {"unset: below HOME",
         {{"HOME", "/home/u"}},
         "/home/u/.config/scene-editor",
         "/home/u/.local/state/scene-editor"},
        {"empty counts as unset",
         {{"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}, {"HOME", "/home/u"}},
         "/home/u/.config/scene-editor",
         "/home/u/.local/state/scene-editor"},
        {"relative ones are ignored",
         {{"XDG_CONFIG_HOME", "conf"}, {"XDG_STATE_HOME", "./st"}, {"HOME", "/h"}},
         "/h/.config/scene-editor",
         "/h/.local/state/scene-editor"},
        {"trailing slashes",
         {{"XDG_CONFIG_HOME", "/x/conf//"}, {"HOME", "/h/"}},
         "/x/conf/scene-editor",
         "/h/.local/state/scene-editor"},
        {"nothing usable", {{"HOME", "relative"}}, "", ""},
        {"nothing at all", {}, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.config, configFolder(tableOf(c.variables))) << c.name;
        EXPECT_EQ(c.state, stateFolder(tableOf(c.variables))) << c.name;
    }
}

TEST(UserFolders, EnsureMakesMissingParentsForTheUserAloneAndSaysWhyItCannot) {
    const fs::path root = fs::path(::testing::TempDir()) / "user-folders-test";
    // Leftovers of an aborted run would make the folder exist already, and its creation would go
    // untested.
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path folder = root / "a" / "b" / "scene-editor";
    EXPECT_EQ("", ensureFolder(folder.string()));
    EXPECT_TRUE(fs::is_directory(folder));
    struct stat status {};
    ASSERT_EQ(0, ::stat(folder.c_str(), &status));
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(0700u, status.st_mode & 0777u);
    EXPECT_EQ("", ensureFolder(folder.string())) << "an existing folder is fine";

    // A file where a folder should be, and a folder that cannot be written.
    const fs::path file = root / "file";
    {
        std::FILE* made = std::fopen(file.c_str(), "w");
        ASSERT_NE(nullptr, made);
        std::fclose(made);
    }
    EXPECT_EQ("it is not a folder", ensureFolder(file.string()));
    EXPECT_NE("", ensureFolder((file / "below").string()));
    EXPECT_NE("", ensureFolder(""));
    // Root passes permission checks, so the refusal can only be seen as another user.
    if (::geteuid() != 0) {
        const fs::path locked = root / "locked";
        fs::create_directory(locked);
        // Without the write bit the folder can be entered, but nothing can be made in it.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ("Permission denied", ensureFolder((locked / "scene-editor").string()));
        fs::permissions(locked, fs::perms::owner_all);
    }
    fs::remove_all(root);
}

} // namespace
