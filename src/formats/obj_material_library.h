#pragma once

// The material libraries an OBJ file names with `mtllib`. Part of the OBJ reader
// (obj_parser.h).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <tiny_obj_loader.h>

namespace obj_reader {

// Real material libraries are a few kilobytes; all those one OBJ file names together may
// not exceed this.
constexpr std::uint64_t kMaxMaterialLibraryBytes = 1024 * 1024;

// The parser tries every name of an `mtllib` line until one opens; a hostile line of a
// million names must not cost a million opens.
constexpr int kMaxMaterialLibraryAttempts = 64;

// Opens `mtllib` targets as given, so relative names resolve against the working
// directory, and only when they are regular files within the size budget: a FIFO or a
// device named by a hostile file must not hang or exhaust the editor. Only the material
// names are read: a material's id is all the mesh code uses, to restart vertex reuse when
// the material changes, and the parser's full material records cost kilobytes each.
class MaterialLibraryReader : public tinyobj::MaterialReader {
public:
    bool operator()(const std::string& name, std::vector<tinyobj::material_t>*,
                    std::map<std::string, int>* material_ids, std::string*, std::string*) override;

private:
    std::uint64_t budget_ = kMaxMaterialLibraryBytes;
    int attempts_ = 0;
};

} // namespace obj_reader
