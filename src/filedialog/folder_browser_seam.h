#pragma once

// For tests only, never included by the editor: puts a browser in a state that no
// sequence of scans and moves reaches from a new one, such as a path shown with rows
// left from elsewhere, or a path shown before anything was listed.

#include <string>
#include <utility>
#include <vector>

#include "filedialog/folder_browser.h"

struct FolderBrowserSeam {
    // The path shown becomes path, as it is; neither the buttons nor the rows follow.
    static void setPath(FolderBrowser& browser, std::string path) { browser.currentPath_ = std::move(path); }
    static void setRows(FolderBrowser& browser, std::vector<FileInfoStruct> rows) {
        browser.fileList_ = std::move(rows);
    }
};
