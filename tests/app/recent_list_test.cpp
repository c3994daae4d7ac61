// The recent scenes survive the editor's end, and a damaged list costs one message.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "app/messages.h"
#include "app/recent_list.h"

namespace {

namespace fs = std::filesystem;

TEST(RecentList, IsKeptInItsFolderAndADamagedOneIsStartedAfreshWithOneMessage) {
    // The process id keeps test runs going on at the same time out of each other's folders.
    const fs::path folder = fs::temp_directory_path() / ("recent-list-" + std::to_string(::getpid())) / "scene-editor";
    fs::remove_all(folder.parent_path());
    {
        RecentScenes recent = RecentScenes::load(folder.string()); // makes the folder
        recent.add("/s/a.json");
        recent.add("/s/b.json");
        // Adding a path again moves it to the front instead of listing it twice, and removing one
        // that is not listed changes nothing, hence a.json before b.json below.
        recent.add("/s/a.json");
        recent.remove("/s/gone.json");
    }
    EXPECT_EQ((std::vector<std::string>{"/s/a.json", "/s/b.json"}), RecentScenes::load(folder.string()).paths());

    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before load() reads it.
    std::ofstream(folder / "recent-scenes.json") << "{ damaged";
    postedMessages().clear();
    testing::internal::CaptureStderr();
    RecentScenes fresh = RecentScenes::load(folder.string());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fresh.paths().empty());
    EXPECT_EQ("Ignored the list of recent scenes " + (folder / "recent-scenes.json").string() +
                  ": not JSON of this editor; starting a new one\n",
              said);
    // One add is enough to replace the damaged file with a list that loads.
    fresh.add("/s/c.json");
    EXPECT_EQ(std::vector<std::string>{"/s/c.json"}, RecentScenes::load(folder.string()).paths());
    fs::remove_all(folder.parent_path());
}

} // namespace
