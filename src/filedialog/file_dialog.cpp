#include "filedialog/file_dialog.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <imgui.h>

#include "filedialog/typed_path.h"

namespace {

// Height kept below the list for the file-name row and the buttons.
constexpr float kRowsBelowList = 120.0f;
constexpr float kFilterComboWidth = 100.0f;
constexpr float kFilterComboReserve = 120.0f;
const ImVec2 kFirstPosition(380.0f, 100.0f);
const ImVec2 kFirstSize(600.0f, 440.0f);

// Dear ImGui reads "##" and "###" in a label as identifier markers, so a name such as
// a##b would show as "a" and two equal names would share one widget. These widgets take
// their identity from the caller's index and draw the text as plain characters.
void drawPlainText(const ImVec2& at, const std::string& text) {
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
}

bool plainButton(int id, const std::string& text) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 text_size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::PushID(id);
    const bool pressed =
        ImGui::Button("##path", ImVec2(text_size.x + style.FramePadding.x * 2, text_size.y + style.FramePadding.y * 2));
    ImGui::PopID();
    drawPlainText(ImVec2(at.x + style.FramePadding.x, at.y + style.FramePadding.y), text);
    return pressed;
}

// Pressed on each click's release, and on the press of a double click's second click
// (then not again on its release).
bool plainSelectable(int id, const std::string& text, bool selected) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::PushID(id);
    const bool clicked = ImGui::Selectable("##row", selected, ImGuiSelectableFlags_AllowDoubleClick, ImVec2(0, 0));
    ImGui::PopID();
    drawPlainText(at, text);
    return clicked;
}

std::string rowLabel(const FileInfoStruct& row) {
    switch (row.type) {
    case 'd':
        return "[Dir] " + row.fileName;
    case 'l':
        return "[Link] " + row.fileName;
    default:
        return "[File] " + row.fileName;
    }
}

bool rowPassesFilter(const FileInfoStruct& row, const std::string& filter) {
    return row.type != 'f' || filter.empty() || row.ext == filter;
}

// The item at position index of a NUL-separated list ended by an empty item, or null.
const char* filterItem(const char* filters, int index) {
    int position = 0;
    for (const char* item = filters; *item != '\0'; item += std::strlen(item) + 1, ++position) {
        if (position == index) return item;
    }
    return nullptr;
}

} // namespace

FileDialog& FileDialog::instance() {
    // Made on first use (thread-safe since C++11) and deliberately never destroyed.
    static FileDialog* dialog = new FileDialog();
    return *dialog;
}

FileDialog::FileDialog(std::string start_folder)
    : startFolder_(start_folder.empty() ? std::string(".") : std::move(start_folder)) {}

std::string FileDialog::fileName() const { return std::string(nameField_); }

std::string FileDialog::filePathName() const { return resolveTypedName(path(), fileName(), homeFolder()); }

std::string FileDialog::path() const { return folder_.path(); }

std::string FileDialog::filter() const {
    if (!asked_) return std::string();
    const char* item = filterItem(asked_->filterItems.c_str(), filterIndex_);
    return item != nullptr ? std::string(item) : std::string();
}

FileDialog::Question FileDialog::questionOf(const char* filters, const std::string& default_name) {
    Question question;
    question.offersFilters = filters != nullptr;
    // Copied, so the caller's list need not outlive the opening; the string's own
    // terminator ends the list.
    for (const char* item = filters; item != nullptr && *item != '\0'; item += std::strlen(item) + 1) {
        question.filterItems.append(item, std::strlen(item) + 1);
    }
    question.proposedName = default_name;
    return question;
}

void FileDialog::fillNameField(const std::string& text) {
    const std::size_t length = std::min(sizeof(nameField_) - 1, text.size());
    std::memcpy(nameField_, text.data(), length);
    nameField_[length] = '\0';
}

void FileDialog::proposeName(const Question& question) {
    const bool asked_again = asked_ && *asked_ == question;
    if (!asked_again) chosenRow_.clear();
    if (!asked_again || !question.proposedName.empty()) fillNameField(question.proposedName);
}

void FileDialog::open(const char* filters, const std::string& default_name) {
    Question question = questionOf(filters, default_name);
    proposeName(question);
    asked_ = std::move(question);
    filterIndex_ = 0;
    okPressed_ = false;
    confirmRequested_ = false;
    clickEnteredFolder_ = false;
    opened_ = true;
    // The start folder is resolved at the first opening; later openings show the
    // folder shown last, so the rows and the path buttons agree.
    folder_.scanDir(folder_.pathComponents().empty() ? startFolder_ : folder_.path());
    shownRowsStale_ = true;
}

void FileDialog::refreshShownRows() {
    const std::string active = filter();
    if (!shownRowsStale_ && shownRowsFilter_ == active) return;
    const std::vector<FileInfoStruct>& rows = folder_.rows();
    shownRows_.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rowPassesFilter(rows[i], active)) shownRows_.push_back(i);
    }
    shownRowsFilter_ = active;
    shownRowsStale_ = false;
}

void FileDialog::listPathShown() {
    folder_.scanDir(folder_.path());
    folder_.decomposeCurrentPath();
    shownRowsStale_ = true;
}

void FileDialog::drawPathButtons(bool& path_changed) {
    const std::vector<std::string>& components = folder_.pathComponents();
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        const bool pressed = plainButton(static_cast<int>(i), components[i]);
        probe("dialog/path/", std::to_string(i));
        if (pressed) {
            folder_.composeNewPath(i);
            path_changed = true;
            return;
        }
    }
}

void FileDialog::takeRowClick(const FileInfoStruct& row, bool double_click, bool& path_changed) {
    // A double click on a folder entered it with its first click; its second lands on
    // whatever row the folder entered shows there, and was meant for the folder.
    const bool entered_by_first_click = clickEnteredFolder_;
    clickEnteredFolder_ = false;
    if (double_click && entered_by_first_click) return;
    if (double_click && row.type != 'd' && row.fileName == chosenRow_) {
        confirmRequested_ = true;
        return;
    }
    clickRow(row, path_changed);
    clickEnteredFolder_ = row.type == 'd';
}

void FileDialog::clickRow(const FileInfoStruct& row, bool& path_changed) {
    if (row.type == 'd') {
        if (row.fileName == "..")
            folder_.goUp();
        else
            folder_.enterDirectory(row.fileName);
        path_changed = true;
        return;
    }
    chosenRow_ = row.fileName;
    fillNameField(row.fileName);
}

void FileDialog::drawFileList(bool& path_changed) {
    refreshShownRows();
    // Only the rows in view are drawn, so a directory of any size stays responsive.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(shownRows_.size()));
    while (clipper.Step()) {
        for (int shown = clipper.DisplayStart; shown < clipper.DisplayEnd; ++shown) {
            // A copy: a click may rebuild the list under it.
            const FileInfoStruct row = folder_.rows()[shownRows_[shown]];
            const bool selected = row.fileName == chosenRow_;
            const bool clicked = plainSelectable(shown, rowLabel(row), selected);
            probe("dialog/row/", row.fileName);
            if (clicked) {
                takeRowClick(row, ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left), path_changed);
                clipper.End();
                return;
            }
        }
    }
}

void FileDialog::drawFileNameRow() {
    ImGui::Text("File Name : ");
    ImGui::SameLine();
    float width = ImGui::GetContentRegionAvail().x;
    if (asked_->offersFilters) width -= kFilterComboReserve;
    ImGui::PushItemWidth(width);
    if (ImGui::InputText("##FileName", nameField_, sizeof(nameField_), ImGuiInputTextFlags_EnterReturnsTrue, nullptr,
                         nullptr))
        confirmRequested_ = true;
    probe("dialog/name");
    ImGui::PopItemWidth();
}

void FileDialog::drawFilterCombo() {
    ImGui::SameLine();
    ImGui::PushItemWidth(kFilterComboWidth);
    ImGui::Combo("##Filters", &filterIndex_, asked_->filterItems.c_str(), -1);
    probe("dialog/filter");
    ImGui::PopItemWidth();
}

bool FileDialog::drawButtons() {
    bool closed = false;
    if (ImGui::Button("Cancel", ImVec2(0, 0))) {
        okPressed_ = false;
        closed = true;
    }
    probe("dialog/Cancel");
    ImGui::SameLine();
    if (ImGui::Button("Ok", ImVec2(0, 0))) confirmRequested_ = true;
    probe("dialog/Ok");
    return closed;
}

bool FileDialog::confirm() {
    confirmRequested_ = false;
    if (folder_.goTo(filePathName())) {
        listPathShown();
        chosenRow_.clear();
        clickEnteredFolder_ = false;
        fillNameField(asked_->proposedName);
        return false;
    }
    okPressed_ = true;
    return true;
}

bool FileDialog::show(const char* title) {
    if (!opened_) return false;
    okPressed_ = false;
    // Without a first size the window would fit its first frame's content, which leaves
    // no room for the list or the buttons; later sizes come from the settings file.
    ImGui::SetNextWindowPos(kFirstPosition, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(kFirstSize, ImGuiCond_FirstUseEver);
    ImGui::Begin(title, nullptr, 0);
    probe("dialog");

    bool path_changed = false;
    drawPathButtons(path_changed);

    const ImVec2 region = ImGui::GetContentRegionMax();
    ImGui::BeginChild("##FileDialog_FileList", ImVec2(region.x, region.y - kRowsBelowList), false, 0);
    drawFileList(path_changed);
    if (path_changed) listPathShown();
    ImGui::EndChild();

    drawFileNameRow();
    if (asked_->offersFilters) drawFilterCombo();
    bool closed = drawButtons();
    if (confirmRequested_ && !closed) closed = confirm();
    confirmRequested_ = false;
    ImGui::End();

    if (closed) {
        folder_.forgetRows();
        shownRows_.clear();
        opened_ = false;
    }
    return closed;
}
