#pragma once

#include <string>
#include <vector>

// The scene files opened or saved last, newest first (at most ten), for "Open recent",
// kept in the config folder as recent-scenes.json and rewritten whenever the list
// changes. Without a file (in tests, or when no config folder can be made) the list lives
// in memory alone.
class RecentScenes {
public:
    RecentScenes() = default;

    // The list kept in folder; one that is damaged, unreadable or of another version is
    // started afresh after one message.
    static RecentScenes load(const std::string& folder);

    const std::vector<std::string>& paths() const { return paths_; }

    // path (absolute) first, the oldest past ten dropped.
    void add(const std::string& path);
    void remove(const std::string& path);

private:
    void store();

    std::string file_;
    std::vector<std::string> paths_;
};
