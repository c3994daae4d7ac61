#include "formats/obj_material_library.h"

#include "formats/regular_file.h"

namespace obj_reader {

namespace {

// Adds the name of every `newmtl` statement of a material library to ids, numbering new
// names in order of appearance after those already known. A name is the rest of its
// line, as the scanner takes the name of a `usemtl` statement.
void addMaterialNames(const std::vector<unsigned char>& library, std::map<std::string, int>& ids) {
    const std::string text(library.begin(), library.end());
    std::size_t line_start = 0;
    while (line_start < text.size()) {
        std::size_t line_end = text.find_first_of("\r\n", line_start);
        if (line_end == std::string::npos) line_end = text.size();
        const std::size_t keyword = text.find_first_not_of(" \t", line_start);
        if (keyword != std::string::npos && keyword + 7 <= line_end && text.compare(keyword, 6, "newmtl") == 0 &&
            (text[keyword + 6] == ' ' || text[keyword + 6] == '\t')) {
            // Up to a NUL byte, which ends what a line says.
            const std::string name = text.substr(keyword + 7, line_end - keyword - 7).c_str();
            ids.emplace(name, static_cast<int>(ids.size()));
        }
        line_start = line_end + 1;
    }
}

} // namespace

bool MaterialLibraryReader::read(const std::string& name, std::map<std::string, int>& material_ids) {
    if (attempts_ == kMaxMaterialLibraryAttempts) return false;
    ++attempts_;
    RegularFile file;
    std::vector<unsigned char> library;
    if (file.open(name) != FileOpenStatus::Opened || file.size() > budget_ ||
        file.readAll(library, static_cast<std::size_t>(budget_)) != FileReadStatus::Read)
        return false;
    budget_ -= library.size();
    addMaterialNames(library, material_ids);
    return true;
}

} // namespace obj_reader
