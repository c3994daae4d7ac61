#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One row of the dialog's list.
struct FileInfoStruct {
    char type = 0;        // 'd' directory, 'f' regular file, 'l' link
    std::string fileName; // the entry's name as listed
    std::string ext;      // for 'f': from the last '.' to the end, dot included; else empty
};

// Pieces of text between delimiters; empty pieces are dropped except the last one.
std::vector<std::string> splitString(const std::string& text, char delimiter);
// Replaces every occurrence of from (non-empty) in text; true when any was replaced.
bool replaceString(std::string& text, const std::string& from, const std::string& to);

// Text of the dialog's file-name input (at most 1023 characters and a NUL) and the
// filter combo's choice; both keep their values for the life of the process.
extern char fileNameBuffer[1024];
extern int filterIndex;

// The editor's own file chooser, drawn with Dear ImGui inside the main window.
class FileDialog {
public:
    // The one dialog of the process, made on first use and never destroyed.
    static FileDialog& instance();

    // Draws the dialog for this frame; true on the frame the user closes it with
    // "Cancel" or "Ok" (see isOk). filters is a list of items each ended by a NUL,
    // the list ended by a further NUL, or null for none.
    bool show(const char* name, const char* filters, std::string path, std::string defaultFileName);

    std::string fileName() const;     // the text of the file-name input
    // The file the input names: a typed absolute or "~/" path as it is, any other name
    // relative to path() (see resolveTypedName).
    std::string filePathName() const;
    std::string path() const;         // the directory shown
    std::string filter() const;       // the extension filter in force

    // Directory state and path arithmetic behind the list and the path buttons.
    void scanDir(std::string path);
    void composeNewPath(std::size_t component);
    // Appends name to currentPath; a name no directory entry can have ("", ".", "..", or
    // one holding '/' or NUL) changes nothing.
    void enterDirectory(const std::string& name);
    void goUp();
    void decomposeCurrentPath();

    // True from the first show() of an opening until the user closes the dialog.
    bool isOpen() const { return opened; }

    std::vector<FileInfoStruct> fileList;
    std::string selectedFileName;
    std::string currentPath;
    std::vector<std::string> pathDecomposition;
    std::string selectedFilter;
    bool isOk = false;

private:
    void drawPathButtons(bool& path_changed);
    void drawFileList(bool& path_changed);
    void drawFileNameRow(const char* filters);
    void drawFilterCombo(const char* filters);
    bool drawButtons();
    bool rowShown(const FileInfoStruct& row) const;
    void refreshShownRows();
    void clickRow(const FileInfoStruct& row, bool& path_changed);

    // An opening lasts from the first show() after a close to the next close. The
    // directory is read once per opening and once per change of directory.
    bool opened = false;
    // Indexes into fileList of the rows the filter lets through, kept for the filter
    // they were made with and rebuilt whenever the list or the filter changes.
    std::vector<std::size_t> shownRows;
    std::string shownRowsFilter;
    bool shownRowsStale = true;
};
