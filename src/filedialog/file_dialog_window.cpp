#include "filedialog/file_dialog.h"

FileDialog& FileDialog::instance() {
    // Made on first use (thread-safe since C++11) and deliberately never destroyed.
    static FileDialog* dialog = new FileDialog();
    return *dialog;
}
