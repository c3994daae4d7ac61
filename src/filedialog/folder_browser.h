#pragma once

// The folder the dialog shows: its absolute path, the path's buttons and its rows. Only
// the file system and path arithmetic, no GUI, so it can be tested and fuzzed alone.

#include <cstddef>
#include <string>
#include <vector>

#include "filedialog/entry_list.h"

class FolderBrowser {
public:
    // Lists the directory at path. The first scan in the life of the browser resolves
    // path (falling back to the working directory when path cannot be opened) and shows
    // it; later scans list the path they are given and leave the path shown alone.
    // A directory that cannot be listed leaves no rows.
    void scanDir(std::string path);

    // Path moves, which change the path shown but neither its buttons nor the rows:
    // the caller lists the new path and decomposes it (see decomposeCurrentPath).
    // To the path of the buttons up to and including component; one past the end is ignored.
    void composeNewPath(std::size_t component);
    // Appends name to the path; a name no directory entry can have ("", ".", "..", or one
    // holding '/' or NUL) changes nothing.
    void enterDirectory(const std::string& name);
    // To the parent; at the root nothing changes.
    void goUp();
    // To the folder at path (absolute, or relative to the working directory), as its
    // absolute, link-free path. False, changing nothing, when path names no folder. A
    // folder that cannot be listed is still gone to: it shows no rows, as any such folder.
    bool goTo(const std::string& path);
    // Makes the buttons of the path shown: "/" then each component.
    void decomposeCurrentPath();

    // Lets go of the rows and the listing's room, for as long as nobody looks at them.
    void forgetRows();

    const std::string& path() const { return currentPath_; }
    const std::vector<std::string>& pathComponents() const { return pathDecomposition_; }
    const std::vector<FileInfoStruct>& rows() const { return fileList_; }

private:
    friend struct FolderBrowserSeam;

    std::vector<FileInfoStruct> fileList_;
    ListingScratch listing_;
    std::string currentPath_;
    std::vector<std::string> pathDecomposition_;
};
