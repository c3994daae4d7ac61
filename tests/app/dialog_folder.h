#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "filedialog/file_dialog.h"
#include "filedialog/file_dialog_seam.h"

// A fresh, empty folder under the temporary directory, named for the test and this
// process, with the shared file dialog showing it, as a user who browsed there would
// see it. Returns the folder's canonical path; the test removes it when done.
inline std::filesystem::path freshFolderInTheDialog(const std::string& name) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    folder = std::filesystem::canonical(folder);
    FileDialogSeam::browseTo(FileDialog::instance(), folder.string());
    return folder;
}
