/*
 * Keeps the list of recent scenes in step with its file: load() fills it once, and add() and
 * remove() change it in memory, then rewrite the whole file through store(). Failures are posted
 * as warnings and leave the list usable.
 */
#include "app/recent_list.h"

#include <algorithm>

#include "app/messages.h"
#include "app/user_folders.h"
#include "formats/atomic_file.h"
#include "formats/recent_scenes.h"

RecentScenes RecentScenes::load(const std::string& folder) {
    RecentScenes recent;
    const std::string problem = ensureFolder(folder);
    if (!problem.empty()) {
        postMessage(MessageKind::Warning, "The recent scenes cannot be kept in " +
                                              (folder.empty() ? std::string("a config folder") : folder) + ": " +
                                              problem);
        return recent;
    }
    // Set only once the folder is there; while it is empty, store() writes nothing.
    recent.file_ = folder + "/recent-scenes.json";
    const RecentScenesRead read = readRecentScenesFile(recent.file_);
    if (read.paths) {
        recent.paths_ = *read.paths;
    } else {
        // The refused file stays as it is on disk until the next add() or remove() replaces it.
        postMessage(MessageKind::Warning,
                    "Ignored the list of recent scenes " + recent.file_ + ": " + read.refusal + "; starting a new one");
    }
    return recent;
}

void RecentScenes::add(const std::string& path) {
    paths_ = withRecentScene(paths_, path);
    store();
}

void RecentScenes::remove(const std::string& path) {
    paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
    store();
}

void RecentScenes::store() {
    if (file_.empty()) return;
    const SaveResult saved = saveFileAtomically(file_, writeRecentScenesText(paths_));
    if (!saved.saved())
        postMessage(MessageKind::Warning, "Could not keep the recent scenes in " + file_ + ": " + describeSave(saved));
}
