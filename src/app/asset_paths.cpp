/*
 * Turns an asset's relative name into a path that exists, trying places beside the running program
 * before those that depend on the working directory. locateAsset joins the parts: it gives
 * findAsset the program's folder and a test against the real file system.
 */
#include "app/asset_paths.h"

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

std::vector<std::string> assetCandidates(const std::string& executable_folder, const std::string& relative) {
    std::vector<std::string> candidates;
    // With an empty folder these two would become paths from the root, such as
    // "/../resource/vs.vert".
    if (!executable_folder.empty()) {
        candidates.push_back(executable_folder + "/../" + relative);
        candidates.push_back(executable_folder + "/../" + kInstalledAssetFolder + "/" + relative);
    }
    candidates.push_back("../" + relative);
    candidates.push_back(relative);
    return candidates;
}

std::string findAsset(const std::string& executable_folder, const std::string& relative,
                      const std::function<bool(const std::string&)>& exists) {
    for (const std::string& candidate : assetCandidates(executable_folder, relative)) {
        if (exists(candidate)) return candidate;
    }
    return std::string();
}

std::string executableFolder() {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return std::string();
    const std::string executable(path, static_cast<std::size_t>(length));
    const std::size_t slash = executable.rfind('/');
    if (slash == std::string::npos) return std::string();
    // For "/app" the slash is at 0 and substr would give an empty string, which means an unknown
    // folder.
    return slash == 0 ? std::string("/") : executable.substr(0, slash);
}

std::string locateAsset(const std::string& relative) {
    // Read on the first call and kept for later ones.
    static const std::string kFolder = executableFolder();
    return findAsset(kFolder, relative, [](const std::string& candidate) {
        struct stat status {};
        return ::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    });
}
