/*
 * Works out per-user folders from an environment lookup handed in by the caller, and creates them
 * on request. An empty path means that no base folder was found, and ensureFolder turns that into
 * an error text; its own empty result means success.
 */
#include "app/user_folders.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

// The variable's value when it is an absolute path; the XDG rules treat a relative or
// empty one as unset.
std::string absoluteVariable(const EnvironmentLookup& environment, const char* name) {
    const char* value = environment(name);
    if (value == nullptr || value[0] != '/') return std::string();
    // Trailing slashes go, so "/home/a//" becomes "/home/a", while "/" itself stays.
    std::string path = value;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string userFolder(const EnvironmentLookup& environment, const char* variable, const char* home_relative) {
    std::string base = absoluteVariable(environment, variable);
    if (base.empty()) {
        const std::string home = absoluteVariable(environment, "HOME");
        if (home.empty()) return std::string();
        // A root base is joined as an empty string, giving "/.config" rather than "//.config".
        base = (home == "/" ? "" : home) + "/" + home_relative;
    }
    return (base == "/" ? "" : base) + "/" + kUserFolderName;
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

std::string configFolder(const EnvironmentLookup& environment) {
    return userFolder(environment, "XDG_CONFIG_HOME", ".config");
}

std::string stateFolder(const EnvironmentLookup& environment) {
    return userFolder(environment, "XDG_STATE_HOME", ".local/state");
}

std::string ensureFolder(const std::string& folder) {
    if (folder.empty()) return "no folder is known (neither the XDG variable nor HOME is set)";
    // Each step from the root down, so missing parents are made too.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        // For "/a/b" the steps are "/a" and "/a/b"; on the last one slash is npos, so substr takes
        // the whole path.
        const std::string step = folder.substr(0, slash);
        // EEXIST is let through because another process may have just made the folder; if a plain
        // file is there instead, the next mkdir or the final check reports it.
        if (!isFolder(step) && ::mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
        if (slash == std::string::npos) break;
    }
    return isFolder(folder) ? std::string() : std::string("it is not a folder");
}
