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
    std::string filePathName() const; // path() and fileName() joined by one '/'
    std::string path() const;         // the directory shown
    std::string filter() const;       // the extension filter in force

    // Directory state and path arithmetic behind the list and the path buttons.
    void scanDir(std::string path);
    void composeNewPath(std::size_t component);
    void enterDirectory(const std::string& name);
    void goUp();
    void decomposeCurrentPath();

    std::vector<FileInfoStruct> fileList;
    std::string selectedFileName;
    std::string currentPath;
    std::vector<std::string> pathDecomposition;
    std::string selectedFilter;
    bool isOk = false;
};
