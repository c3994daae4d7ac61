#pragma once

// The material libraries an OBJ file names with `mtllib`. Part of the OBJ reader
// (obj_parser.h).

#include <cstdint>
#include <map>
#include <string>

namespace obj_reader {

// Real material libraries are a few kilobytes; all those one OBJ file names together may
// not exceed this.
constexpr std::uint64_t kMaxMaterialLibraryBytes = 1024 * 1024;

// Every name of an `mtllib` line is tried until one opens; a hostile line of a million
// names must not cost a million opens.
constexpr int kMaxMaterialLibraryAttempts = 64;

// Opens `mtllib` targets at the paths it is given (the mesh builder puts relative names
// in the model's folder), and only when they are regular files within the size budget: a FIFO or a
// device named by a hostile file must not hang or exhaust the editor. Only the material
// names are read: a material's id is all the mesh code uses, to restart vertex reuse when
// the material changes.
class MaterialLibraryReader {
public:
    // Adds the names of the library's materials to material_ids, numbered on from those
    // there; false when the library was not read.
    bool read(const std::string& name, std::map<std::string, int>& material_ids);

private:
    std::uint64_t budget_ = kMaxMaterialLibraryBytes;
    int attempts_ = 0;
};

} // namespace obj_reader
