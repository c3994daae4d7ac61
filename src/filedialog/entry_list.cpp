#include "filedialog/entry_list.h"

#include "filedialog/directory.h"

#include <algorithm>
#include <cstdlib>

char kindLetterForType(std::int32_t typeCode) {
    switch (typeCode) {
    case kEntryTypeDirectory:
        return 'd';
    case kEntryTypeRegular:
        return 'f';
    case kEntryTypeLink:
        return 'l';
    default:
        return 0;
    }
}

std::string fileExtension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::string();
    return std::string(name.substr(dot));
}

std::optional<FileInfoStruct> fileInfoForEntry(std::string_view name, std::int32_t typeCode) {
    if (name == ".") return std::nullopt;
    char kind = kindLetterForType(typeCode);
    if (kind == 0) return std::nullopt;
    FileInfoStruct row;
    row.type = kind;
    row.fileName = std::string(name);
    if (kind == 'f') row.ext = fileExtension(name);
    return row;
}

bool fileInfoBefore(const FileInfoStruct& left, const FileInfoStruct& right) {
    if (left.type != right.type) return left.type < right.type;
    // std::string compares as unsigned bytes, a prefix first.
    return left.fileName < right.fileName;
}

void sortFileList(std::vector<FileInfoStruct>& list) {
    std::sort(list.begin(), list.end(), fileInfoBefore);
}

std::vector<std::string> splitString(const std::string& text, char delimiter) {
    std::vector<std::string> arr;
    std::size_t start = 0;
    std::size_t found = text.find(delimiter);
    while (found != std::string::npos) {
        std::string token = text.substr(start, found - start);
        if (!token.empty()) arr.push_back(token);
        start = found + 1;
        found = text.find(delimiter, start);
    }
    // The rest after the last delimiter is kept even when empty: "C:\" gives "C:" and "".
    arr.push_back(text.substr(start));
    return arr;
}

bool replaceString(std::string& text, const std::string& from, const std::string& to) {
    // An empty pattern would match everywhere and never move the search on.
    if (from.empty()) return false;
    bool replaced = false;
    std::size_t found = text.find(from);
    while (found != std::string::npos) {
        text.replace(found, from.size(), to);
        replaced = true;
        // Continue after the inserted text, so a replacement containing the pattern
        // is not replaced again.
        found = text.find(from, found + to.size());
    }
    return replaced;
}

namespace {

// Takes the directory's absolute path as the current one. False when neither the start
// path nor the working directory can be opened; path then names what to list.
bool resolveStartPath(std::string& path, std::string& currentPath) {
    DirectoryStream* stream = openDirectory(path.c_str());
    if (stream == nullptr) {
        path = ".";
        stream = openDirectory(path.c_str());
        if (stream == nullptr) return false;
    }
    currentPath = directoryPath(stream);
    closeDirectory(stream);
    return true;
}

std::vector<FileInfoStruct> readRows(const std::string& path) {
    std::vector<FileInfoStruct> rows;
    DirectoryEntry** entries = nullptr;
    int count = scanDirectory(path.c_str(), &entries, nullptr, compareEntryNamesCollated);
    if (count < 0) return rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const DirectoryEntry* entry = entries[i];
        std::optional<FileInfoStruct> row =
            fileInfoForEntry(std::string_view(entry->name, entry->nameLength), entry->typeCode);
        if (row) rows.push_back(std::move(*row));
    }
    for (int i = 0; i < count; ++i) std::free(entries[i]);
    std::free(entries);
    return rows;
}

} // namespace

void FileDialog::scanDir(std::string path) {
    fileList.clear();
    // The start path is resolved once in the life of the dialog; later scans list the
    // directory they are given.
    if (pathDecomposition.empty()) {
        if (!resolveStartPath(path, currentPath)) return;
        decomposeCurrentPath();
    }
    fileList = readRows(path);
    sortFileList(fileList);
}

void FileDialog::composeNewPath(std::size_t component) {
    // Positions come from the path buttons; one past the end is ignored rather than read.
    if (component >= pathDecomposition.size()) return;
    std::string composed;
    for (std::size_t i = 1; i <= component; ++i) {
        composed += '/';
        composed += pathDecomposition[i];
    }
    currentPath = composed.empty() ? "/" : composed;
}

void FileDialog::enterDirectory(const std::string& name) {
    if (currentPath.empty() || currentPath.back() != '/') currentPath += '/';
    currentPath += name;
}

void FileDialog::goUp() {
    if (pathDecomposition.size() > 1) composeNewPath(pathDecomposition.size() - 2);
}

void FileDialog::decomposeCurrentPath() {
    pathDecomposition.assign(1, "/");
    for (std::string& piece : splitString(currentPath, '/')) {
        if (!piece.empty()) pathDecomposition.push_back(std::move(piece));
    }
}
