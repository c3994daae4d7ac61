#pragma once

// The list of scene files opened or saved last, newest first, as the editor keeps it in
// its config folder:
//
//     {"format": "scene-editor-recent-scenes", "version": 1, "scenes": ["/home/me/room.json"]}
//
// Paths are kept byte for byte, as in scene files (formats/lossless_text.h).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern const char* const kRecentScenesFormatName;
constexpr int kRecentScenesVersion = 1;
constexpr std::size_t kMaxRecentScenes = 10;

// The paths, or why there are none, in words for the user.
struct RecentScenesRead {
    std::optional<std::vector<std::string>> paths;
    std::string refusal;
};

std::string writeRecentScenesText(const std::vector<std::string>& paths);

// Refuses anything but the list as written: another format or version, a path that is
// not text or too long, more than kMaxRecentScenes paths.
RecentScenesRead readRecentScenesText(std::string_view text);

// readRecentScenesText on a regular file of a few kilobytes; a file that is not there
// yet is an empty list.
RecentScenesRead readRecentScenesFile(const std::string& path);

// path put first, without any other copy of it, and the list cut to kMaxRecentScenes.
std::vector<std::string> withRecentScene(std::vector<std::string> paths, const std::string& path);
