#pragma once

// For tests and benchmarks only, never included by the editor: what a user does by hand
// that a frame without a keyboard cannot do, and a look at the listing behind the window.

#include <string>

#include "filedialog/file_dialog.h"
#include "filedialog/folder_browser_seam.h"

struct FileDialogSeam {
    // What typing text into the name field leaves there, cut to the field's capacity.
    static void typeName(FileDialog& dialog, const std::string& text) { dialog.fillNameField(text); }

    // Shows folder (absolute and resolved) from the next opening on, as if the user had
    // browsed there.
    static void browseTo(FileDialog& dialog, const std::string& folder) {
        FolderBrowserSeam::setPath(dialog.folder_, folder);
        dialog.folder_.decomposeCurrentPath();
    }

    static const FolderBrowser& folder(const FileDialog& dialog) { return dialog.folder_; }
    // The name of the row the list shows selected; empty when none is.
    static const std::string& chosenRow(const FileDialog& dialog) { return dialog.chosenRow_; }
};
