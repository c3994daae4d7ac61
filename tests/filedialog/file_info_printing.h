#pragma once

// Comparison and printing of dialog rows, so tests can compare whole lists and gtest
// shows the rows that differ.

#include "filedialog/entry_list.h"

#include <ostream>
#include <tuple>

inline bool operator==(const FileInfoStruct& left, const FileInfoStruct& right) {
    return std::tie(left.type, left.fileName, left.ext) == std::tie(right.type, right.fileName, right.ext);
}

inline void PrintTo(const FileInfoStruct& row, std::ostream* out) {
    *out << "{'" << row.type << "', \"" << row.fileName << "\", \"" << row.ext << "\"}";
}
