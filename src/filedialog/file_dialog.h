#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "filedialog/folder_browser.h"

// The editor's own file chooser, drawn with Dear ImGui inside the main window. A caller
// starts an opening with open(), calls show() once per frame while the dialog is open,
// and reads what the user chose once show() reports the closing.
class FileDialog {
public:
    // The one dialog of the process, made on first use and never destroyed; its first
    // opening shows the working directory.
    static FileDialog& instance();

    // A dialog whose first opening shows startFolder (the working directory when empty
    // or when it cannot be listed); later openings show the folder shown last.
    explicit FileDialog(std::string start_folder = ".");

    // Starts an opening and reads the folder shown. filters is a list of extensions each
    // ended by a NUL, the list ended by a further NUL, or null for none; the first is in
    // force. defaultName is proposed in the name field. An opening that asks what the
    // last one asked (the same filters and the same proposed name) keeps the row chosen
    // then and, when it proposes no name, the name left in the field; any other starts
    // from its own proposal with no row chosen, since a name typed for one question means
    // nothing to another. Opening an open dialog starts its opening again.
    void open(const char* filters, const std::string& default_name);

    // Draws the dialog for this frame in a window called title; true on the frame the
    // user closes it with "Cancel", or with "Ok", Enter in the name field or a double
    // click on a file (see isOk). Those three confirm the name field's file; when it names
    // a folder instead (left empty, it names the folder shown), the dialog enters that
    // folder, proposes the opening's name again and stays open. A click on a folder's row
    // enters it, and the second click of a double click on one does nothing more. Draws
    // nothing and returns false while the dialog is not open.
    bool show(const char* title);

    // True from open() until the user closes the dialog.
    bool isOpen() const { return opened_; }
    // True after a closing with "Ok"; false from open() and the start of every frame.
    bool isOk() const { return okPressed_; }

    std::string fileName() const; // the text of the file-name input
    // The file the input names: a typed absolute or "~/" path as it is, any other name
    // relative to path() (see resolveTypedName).
    std::string filePathName() const;
    std::string path() const;   // the directory shown
    std::string filter() const; // the extension filter in force; empty for none

    // Called with a key after each widget whose place someone driving the dialog from
    // outside may need ("dialog" for the window, "dialog/Ok", "dialog/Cancel",
    // "dialog/name", "dialog/filter", "dialog/row/<file name>", "dialog/path/<i>"), while
    // that widget is ImGui's last item (the window: while it is being built).
    using ItemProbe = std::function<void(const std::string& key)>;
    void setItemProbe(ItemProbe probe) { itemProbe_ = std::move(probe); }

private:
    friend struct FileDialogSeam;

    // What an opening asks: the filters it offers, each ended by a NUL as Dear ImGui's
    // combo takes them, and the name it proposes.
    struct Question {
        bool offersFilters = false;
        std::string filterItems;
        std::string proposedName;
        bool operator==(const Question& other) const {
            return offersFilters == other.offersFilters && filterItems == other.filterItems &&
                   proposedName == other.proposedName;
        }
    };
    static Question questionOf(const char* filters, const std::string& default_name);
    void proposeName(const Question& question);
    void fillNameField(const std::string& text);
    void drawPathButtons(bool& path_changed);
    void drawFileList(bool& path_changed);
    void drawFileNameRow();
    void drawFilterCombo();
    bool drawButtons();
    // Closes with Ok, or enters the folder the name field names; true when it closed.
    bool confirm();
    void refreshShownRows();
    void takeRowClick(const FileInfoStruct& row, bool double_click, bool& path_changed);
    void clickRow(const FileInfoStruct& row, bool& path_changed);
    void listPathShown();

    // The key is made only when someone listens: rows are probed every frame.
    void probe(const char* key, const std::string& suffix = std::string()) const {
        if (itemProbe_) itemProbe_(key + suffix);
    }

    ItemProbe itemProbe_;
    std::string startFolder_;
    FolderBrowser folder_;
    // An opening lasts from open() to the next close. The folder is read once per
    // opening and once per change of directory.
    bool opened_ = false;
    bool okPressed_ = false;
    // Ok, Enter or a double click on a file asked to confirm the name this frame.
    bool confirmRequested_ = false;
    // The last click on a row entered a folder: the next, if it is a double click's
    // second, was meant for that folder.
    bool clickEnteredFolder_ = false;

    // The text of the file-name input (at most 1023 characters and a NUL) and the name
    // of the row last clicked, which the list shows selected.
    char nameField_[1024] = {};
    std::string chosenRow_;
    // What the opening under way, or the last one, asked; nothing before the first.
    std::optional<Question> asked_;
    // The filter combo's choice. The filter in force is always the item chosen, so the
    // two cannot disagree.
    int filterIndex_ = 0;

    // Indexes into the folder's rows of the rows the filter lets through, kept for the
    // filter they were made with and rebuilt whenever the rows or the filter change.
    std::vector<std::size_t> shownRows_;
    std::string shownRowsFilter_;
    bool shownRowsStale_ = true;
};
