#include "filedialog/file_dialog.h"

#include <algorithm>
#include <cstring>

#include <imgui.h>

#include "filedialog/typed_path.h"

char fileNameBuffer[1024] = {};
int filterIndex = 0;

namespace {

constexpr std::size_t kFileNameCapacity = sizeof(fileNameBuffer);
// Height kept below the list for the file-name row and the buttons.
constexpr float kRowsBelowList = 120.0f;
constexpr float kFilterComboWidth = 100.0f;
constexpr float kFilterComboReserve = 120.0f;
const ImVec2 kFirstPosition(380.0f, 100.0f);
const ImVec2 kFirstSize(600.0f, 440.0f);

void fillFileNameBuffer(const std::string& text) {
    fileNameBuffer[0] = '\0';
    const std::size_t length = std::min(kFileNameCapacity - 1, text.size());
    std::memcpy(fileNameBuffer, text.data(), length);
    fileNameBuffer[length] = '\0';
}

// Dear ImGui reads "##" and "###" in a label as identifier markers, so a name such as
// a##b would show as "a" and two equal names would share one widget. These widgets take
// their identity from the caller's index and draw the text as plain characters.
void drawPlainText(const ImVec2& at, const std::string& text) {
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.data(),
                                        text.data() + text.size());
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

bool plainSelectable(int id, const std::string& text, bool selected) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::PushID(id);
    const bool clicked = ImGui::Selectable("##row", selected, 0, ImVec2(0, 0));
    ImGui::PopID();
    drawPlainText(at, text);
    return clicked;
}

std::string rowLabel(const FileInfoStruct& row) {
    switch (row.type) {
    case 'd': return "[Dir] " + row.fileName;
    case 'l': return "[Link] " + row.fileName;
    default: return "[File] " + row.fileName;
    }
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

std::string FileDialog::fileName() const { return std::string(fileNameBuffer); }

std::string FileDialog::filePathName() const { return resolveTypedName(path(), fileName(), homeFolder()); }

std::string FileDialog::path() const { return currentPath; }

std::string FileDialog::filter() const { return selectedFilter; }

bool FileDialog::rowShown(const FileInfoStruct& row) const {
    return row.type != 'f' || selectedFilter.empty() || row.ext == selectedFilter;
}

void FileDialog::refreshShownRows() {
    if (!shownRowsStale && shownRowsFilter == selectedFilter) return;
    shownRows.clear();
    for (std::size_t i = 0; i < fileList.size(); ++i) {
        if (rowShown(fileList[i])) shownRows.push_back(i);
    }
    shownRowsFilter = selectedFilter;
    shownRowsStale = false;
}

void FileDialog::drawPathButtons(bool& path_changed) {
    for (std::size_t i = 0; i < pathDecomposition.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        if (plainButton(static_cast<int>(i), pathDecomposition[i])) {
            composeNewPath(i);
            path_changed = true;
            return;
        }
    }
}

void FileDialog::clickRow(const FileInfoStruct& row, bool& path_changed) {
    if (row.type == 'd') {
        if (row.fileName == "..")
            goUp();
        else
            enterDirectory(row.fileName);
        path_changed = true;
        return;
    }
    selectedFileName = row.fileName;
    fillFileNameBuffer(row.fileName);
}

void FileDialog::drawFileList(bool& path_changed) {
    refreshShownRows();
    // Only the rows in view are drawn, so a directory of any size stays responsive.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(shownRows.size()));
    while (clipper.Step()) {
        for (int shown = clipper.DisplayStart; shown < clipper.DisplayEnd; ++shown) {
            // A copy: a click may rebuild the list under it.
            const FileInfoStruct row = fileList[shownRows[shown]];
            const bool selected = row.fileName == selectedFileName;
            if (plainSelectable(shown, rowLabel(row), selected)) {
                clickRow(row, path_changed);
                clipper.End();
                return;
            }
        }
    }
}

void FileDialog::drawFileNameRow(const char* filters) {
    ImGui::Text("File Name : ");
    ImGui::SameLine();
    float width = ImGui::GetContentRegionAvail().x;
    if (filters != nullptr) width -= kFilterComboReserve;
    ImGui::PushItemWidth(width);
    ImGui::InputText("##FileName", fileNameBuffer, kFileNameCapacity, 0, nullptr, nullptr);
    ImGui::PopItemWidth();
}

void FileDialog::drawFilterCombo(const char* filters) {
    ImGui::SameLine();
    ImGui::PushItemWidth(kFilterComboWidth);
    const bool changed = ImGui::Combo("##Filters", &filterIndex, filters, -1);
    ImGui::PopItemWidth();
    if (!changed && !selectedFilter.empty()) return;
    if (const char* item = filterItem(filters, filterIndex)) selectedFilter = item;
}

bool FileDialog::drawButtons() {
    bool closed = false;
    if (ImGui::Button("Cancel", ImVec2(0, 0))) {
        isOk = false;
        closed = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Ok", ImVec2(0, 0))) {
        isOk = true;
        closed = true;
    }
    return closed;
}

bool FileDialog::show(const char* name, const char* filters, std::string path, std::string defaultFileName) {
    isOk = false;
    // Without a first size the window would fit its first frame's content, which leaves
    // no room for the list or the buttons; later sizes come from the settings file.
    ImGui::SetNextWindowPos(kFirstPosition, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(kFirstSize, ImGuiCond_FirstUseEver);
    ImGui::Begin(name, nullptr, 0);
    if (path.empty()) path = ".";

    if (!opened) {
        opened = true;
        if (!defaultFileName.empty()) fillFileNameBuffer(defaultFileName);
        // The start path is resolved once per process; later openings show the
        // directory shown last, so the rows and the path buttons agree.
        scanDir(pathDecomposition.empty() ? path : currentPath);
        shownRowsStale = true;
    }

    bool path_changed = false;
    drawPathButtons(path_changed);

    const ImVec2 region = ImGui::GetContentRegionMax();
    ImGui::BeginChild("##FileDialog_FileList", ImVec2(region.x, region.y - kRowsBelowList), false, 0);
    drawFileList(path_changed);
    if (path_changed) {
        scanDir(std::string(currentPath));
        decomposeCurrentPath();
        shownRowsStale = true;
    }
    ImGui::EndChild();

    drawFileNameRow(filters);
    if (filters != nullptr) drawFilterCombo(filters);
    const bool closed = drawButtons();
    ImGui::End();

    if (closed) {
        fileList.clear();
        shownRows.clear();
        opened = false;
    }
    return closed;
}
