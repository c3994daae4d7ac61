#include "filedialog/folder_browser.h"

#include <sys/stat.h>

#include <cstdlib>

#include "filedialog/directory.h"

namespace {

// Takes the directory's absolute path as the current one. False when neither the start
// path nor the working directory can be opened; path then names what to list.
bool resolveStartPath(std::string& path, std::string& current_path) {
    DirectoryStream* stream = openDirectory(path.c_str());
    if (stream == nullptr) {
        path = ".";
        stream = openDirectory(path.c_str());
        if (stream == nullptr) return false;
    }
    current_path = directoryPath(stream);
    closeDirectory(stream);
    return true;
}

} // namespace

void FolderBrowser::scanDir(std::string path) {
    // The start path is resolved once in the life of the browser; later scans list the
    // directory they are given. readDirectoryRows replaces the whole list, in display order.
    if (pathDecomposition_.empty()) {
        if (!resolveStartPath(path, currentPath_)) {
            fileList_.clear();
            return;
        }
        decomposeCurrentPath();
    }
    readDirectoryRows(path, fileList_, listing_);
}

void FolderBrowser::composeNewPath(std::size_t component) {
    // Positions come from the path buttons; one past the end is ignored rather than read.
    if (component >= pathDecomposition_.size()) return;
    std::string composed;
    for (std::size_t i = 1; i <= component; ++i) {
        composed += '/';
        composed += pathDecomposition_[i];
    }
    currentPath_ = composed.empty() ? "/" : composed;
}

void FolderBrowser::enterDirectory(const std::string& name) {
    // Only a name a directory can hold is entered. "" would leave a trailing slash, "."
    // and ".." a path whose buttons name no directory, and '/' or NUL would reach another
    // directory than the one the path shows; the path stays as it is instead.
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return;
    if (currentPath_.empty() || currentPath_.back() != '/') currentPath_ += '/';
    currentPath_ += name;
}

void FolderBrowser::goUp() {
    if (pathDecomposition_.size() > 1) composeNewPath(pathDecomposition_.size() - 2);
}

bool FolderBrowser::goTo(const std::string& path) {
    if (path.empty()) return false;
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return false;
    const std::string absolute(resolved);
    std::free(resolved);
    struct stat info;
    if (stat(absolute.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    currentPath_ = absolute;
    return true;
}

void FolderBrowser::decomposeCurrentPath() {
    pathDecomposition_.assign(1, "/");
    for (std::string& piece : splitString(currentPath_, '/')) {
        if (!piece.empty()) pathDecomposition_.push_back(std::move(piece));
    }
}

void FolderBrowser::forgetRows() {
    fileList_.clear();
    listing_ = ListingScratch();
}
