#include "formats/mtl_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include <tiny_obj_loader.h>

#include "formats/file_identity.h"
#include "formats/regular_file.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The lines of text as tinyobjloader splits them: at "\n", "\r\n" or a lone "\r".
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    bool next(std::string_view& line, std::size_t& start) {
        if (at_ >= text_.size()) return false;
        start = at_;
        std::size_t end = text_.find_first_of("\r\n", at_);
        if (end == std::string_view::npos) end = text_.size();
        line = text_.substr(at_, end - at_);
        at_ = end;
        if (at_ < text_.size() && text_[at_] == '\r') ++at_;
        if (at_ < text_.size() && text_[at_] == '\n' && (at_ == end || text_[at_ - 1] == '\r')) ++at_;
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Whether a line is the statement keyword followed by a blank, as tinyobjloader tests it.
bool isStatement(std::string_view line, std::string_view keyword) {
    const std::string_view statement = trimmed(line);
    return statement.size() > keyword.size() && statement.compare(0, keyword.size(), keyword) == 0 &&
           isBlank(statement[keyword.size()]);
}

// One material's statements: from its `newmtl` line to the next.
struct MaterialBlock {
    std::string_view text;
    bool hasDiffuse = false;     // a Kd statement
    std::string_view diffuseMap; // what follows the last map_Kd keyword, when there is one
};

// Splits a library into its materials; statements before the first `newmtl` belong to
// none, as tinyobjloader drops them.
std::vector<MaterialBlock> materialBlocks(std::string_view text) {
    std::vector<MaterialBlock> blocks;
    std::vector<std::size_t> starts;
    Lines lines(text);
    std::string_view line;
    std::size_t start = 0;
    while (lines.next(line, start)) {
        if (isStatement(line, "newmtl")) {
            starts.push_back(start);
            blocks.emplace_back();
        } else if (blocks.empty()) {
            continue;
        } else if (isStatement(line, "Kd")) {
            blocks.back().hasDiffuse = true;
        } else if (isStatement(line, "map_Kd")) {
            blocks.back().diffuseMap = trimmed(trimmed(line).substr(6));
        }
    }
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        blocks[i].text = text.substr(starts[i], end - starts[i]);
    }
    return blocks;
}

float unitOr(float value, float fallback) {
    if (std::isnan(value)) return fallback;
    return std::clamp(value, 0.0f, 1.0f);
}

float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

std::string withForwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string resolvedAgainst(const std::string& folder, const std::string& name) {
    if (name.empty() || name[0] == '/' || folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// tinyobjloader's reading of one material block.
bool readWithTinyobj(std::string_view block, tinyobj::material_t& material) {
    std::map<std::string, int> ids;
    std::vector<tinyobj::material_t> materials;
    std::istringstream stream{std::string(block)};
    std::string warnings;
    std::string errors;
    tinyobj::LoadMtl(&ids, &materials, &stream, &warnings, &errors);
    if (materials.empty()) return false;
    material = std::move(materials.front());
    return true;
}

// The next blank-separated word of text, taken off its front.
std::string_view nextWord(std::string_view& text) {
    text = trimmed(text);
    std::size_t end = 0;
    while (end < text.size() && !isBlank(text[end])) ++end;
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

bool readNumber(std::string_view word, float& value) {
    if (word.empty() || word.size() > 64) return false;
    const std::string copy(word);
    char* end = nullptr;
    const double read = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return false;
    value = static_cast<float>(read);
    return true;
}

// Up to count numbers off the front of text, into values; stops at the first word that
// is not a number, which is left for what follows (the MTL options take "u [v [w]]").
// How many were read.
int readNumbers(std::string_view& text, float* values, int count) {
    for (int i = 0; i < count; ++i) {
        std::string_view rest = text;
        float value = 0.0f;
        if (!readNumber(nextWord(rest), value)) return i;
        values[i] = value;
        text = rest;
    }
    return count;
}

// The first two of numbers read, each left at fallback when not given or not finite.
glm::vec2 pairOr(const float* numbers, int read, float fallback) {
    return {read > 0 ? finiteOr(numbers[0], fallback) : fallback, read > 1 ? finiteOr(numbers[1], fallback) : fallback};
}

// How many words each map option takes after it: numbers (up to the count, the rest
// optional) or other words (exactly the count).
struct MapOption {
    const char* name;
    int numbers;
    int words;
};
const MapOption kMapOptions[] = {{"-s", 3, 0},      {"-o", 3, 0},         {"-t", 3, 0},      {"-mm", 2, 0},
                                 {"-bm", 1, 0},     {"-boost", 1, 0},     {"-texres", 1, 0}, {"-blendu", 0, 1},
                                 {"-blendv", 0, 1}, {"-clamp", 0, 1},     {"-cc", 0, 1},     {"-imfchan", 0, 1},
                                 {"-type", 0, 1},   {"-colorspace", 0, 1}};

// A map_Kd statement's options and texture path: the options as the MTL format has them,
// then the rest of the line, blanks and all, as the path. (tinyobjloader's own reading
// takes the word after "-o u v" as a third number, and so the path from the wrong word.)
void readDiffuseMap(std::string_view statement, std::string& path, MtlTextureOptions& options) {
    std::string_view rest = statement;
    for (;;) {
        std::string_view after = rest;
        const std::string_view word = nextWord(after);
        const MapOption* option = nullptr;
        for (const MapOption& known : kMapOptions)
            if (word == known.name) option = &known;
        if (option == nullptr) break;
        rest = after;
        float numbers[3] = {0.0f, 0.0f, 0.0f};
        const int read = readNumbers(rest, numbers, option->numbers);
        std::string_view argument;
        for (int i = 0; i < option->words; ++i) argument = nextWord(rest);
        if (word == std::string_view("-s")) options.scale = pairOr(numbers, read, 1.0f);
        if (word == std::string_view("-o")) options.offset = pairOr(numbers, read, 0.0f);
        if (word == std::string_view("-clamp")) options.clamp = argument == std::string_view("on");
    }
    path = std::string(trimmed(rest));
}

std::string quotedLibrary(const std::string& name) { return "material library " + quoted(name); }

MtlMaterial fromTinyobj(const tinyobj::material_t& read, const MaterialBlock& block, const std::string& folder,
                        const std::string& library_name, std::vector<std::string>& warnings) {
    MtlMaterial material;
    material.name = std::string(trimmed(read.name));
    if (block.hasDiffuse) {
        for (int i = 0; i < 3; ++i) material.diffuse[i] = unitOr(read.diffuse[i], 1.0f);
    }
    material.opacity = unitOr(read.dissolve, 1.0f);
    std::string path;
    readDiffuseMap(block.diffuseMap, path, material.diffuseTextureOptions);
    if (path.size() > kMaxMtlPathBytes) {
        warnings.push_back(quotedLibrary(library_name) + ": the texture path of material " + quoted(material.name) +
                           " is " + std::to_string(path.size()) + " bytes long, more than " +
                           std::to_string(kMaxMtlPathBytes) + ": the material is drawn without it");
        material.diffuseTextureOptions = MtlTextureOptions();
    } else if (!path.empty()) {
        material.diffuseTexture = resolvedAgainst(folder, withForwardSlashes(path));
    } else {
        material.diffuseTextureOptions = MtlTextureOptions();
    }
    return material;
}

// Text tinyobjloader must not be given: NUL bytes end its lines early, and a wide
// encoding reads as nothing at all.
bool looksLikeText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return false;
    const auto starts = [text](std::initializer_list<unsigned char> mark) {
        return text.size() >= mark.size() &&
               std::equal(mark.begin(), mark.end(), text.begin(),
                          [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
    };
    return !starts({0xFE, 0xFF}) && !starts({0xFF, 0xFE});
}

std::string_view withoutUtf8Mark(std::string_view text) {
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
    return text;
}

MtlLibraryResult libraryResult(const std::string& name, const std::string& path, MtlLibraryStatus status) {
    MtlLibraryResult result;
    result.name = name;
    result.path = path;
    result.status = status;
    return result;
}

} // namespace

const MtlMaterial* MaterialLibraries::find(std::string_view name) const {
    const auto found = byName.find(std::string(trimmed(name)));
    return found == byName.end() ? nullptr : &materials[found->second];
}

std::size_t readMaterialLibraryText(std::string_view text, const std::string& folder, const std::string& library_name,
                                    MaterialLibraries& into) {
    std::size_t added = 0;
    text = withoutUtf8Mark(text);
    for (const MaterialBlock& block : materialBlocks(text)) {
        if (into.materials.size() == kMaxMtlMaterials) {
            into.warnings.push_back(quotedLibrary(library_name) + ": more materials than the " +
                                    std::to_string(kMaxMtlMaterials) + " a model may have; the rest are not read");
            break;
        }
        tinyobj::material_t read;
        if (!readWithTinyobj(block.text, read)) continue;
        // A name defined before (here or in an earlier library) keeps its first definition.
        if (trimmed(read.name).empty() || into.find(read.name) != nullptr) continue;
        into.byName.emplace(std::string(trimmed(read.name)), into.materials.size());
        into.materials.push_back(fromTinyobj(read, block, folder, library_name, into.warnings));
        ++added;
    }
    return added;
}

namespace {

// What reading a model's libraries has taken so far.
struct LibraryReading {
    std::string model; // the OBJ file's canonical path
    std::set<std::string> readFiles;
    std::uint64_t budget = kMaxMtlLibraryBytes;
};

// Opens and reads the library at path, adding its materials to into.
void readLibrary(MtlLibraryResult& result, LibraryReading& reading, MaterialLibraries& into) {
    const std::string canonical = identifyFile(result.path).path;
    RegularFile file;
    const FileOpenStatus opened = file.open(result.path);
    std::vector<unsigned char> bytes;
    if (opened == FileOpenStatus::CannotOpen) {
        result.status = MtlLibraryStatus::CannotOpen;
    } else if (opened == FileOpenStatus::NotRegularFile) {
        result.status = MtlLibraryStatus::NotRegularFile;
    } else if (!canonical.empty() && canonical == reading.model) {
        result.status = MtlLibraryStatus::NamesTheModel;
    } else if (!canonical.empty() && !reading.readFiles.insert(canonical).second) {
        result.status = MtlLibraryStatus::AlreadyRead;
    } else if (const FileReadStatus read = file.readAll(bytes, static_cast<std::size_t>(reading.budget));
               read != FileReadStatus::Read) {
        result.status = read == FileReadStatus::TooLarge ? MtlLibraryStatus::OverBudget : MtlLibraryStatus::CannotOpen;
    } else {
        reading.budget -= bytes.size();
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!looksLikeText(text))
            result.status = MtlLibraryStatus::NotText;
        else
            result.materials = readMaterialLibraryText(text, folderOf(result.path), result.name, into);
    }
}

} // namespace

MaterialLibraries readMaterialLibraries(const std::string& obj_path, const std::vector<std::string>& names) {
    MaterialLibraries libraries;
    const std::string folder = folderOf(obj_path);
    LibraryReading reading;
    reading.model = identifyFile(obj_path).path;
    int attempts = 0;
    for (const std::string& name : names) {
        MtlLibraryResult result = libraryResult(name, std::string(), MtlLibraryStatus::Read);
        if (name.size() > kMaxMtlPathBytes) {
            result.name = name.substr(0, 64) + "...";
            result.status = MtlLibraryStatus::NameTooLong;
        } else if (attempts == kMaxMtlLibraryAttempts) {
            // Said once for all the rest, which are not looked at.
            result.status = MtlLibraryStatus::PastAttemptLimit;
        } else {
            ++attempts;
            result.path = resolvedAgainst(folder, withForwardSlashes(name));
            readLibrary(result, reading, libraries);
        }
        const std::string warning = describeMaterialLibrary(result);
        if (!warning.empty() && result.status != MtlLibraryStatus::AlreadyRead) libraries.warnings.push_back(warning);
        const bool past_limit = result.status == MtlLibraryStatus::PastAttemptLimit;
        libraries.libraries.push_back(std::move(result));
        if (past_limit) break;
    }
    return libraries;
}

std::string describeMaterialLibrary(const MtlLibraryResult& library) {
    const std::string name = quotedLibrary(library.name);
    switch (library.status) {
    case MtlLibraryStatus::Read:
        return library.materials == 0 ? name + ": defines no materials" : std::string();
    case MtlLibraryStatus::CannotOpen:
        return name + ": missing or unreadable";
    case MtlLibraryStatus::NotRegularFile:
        return name + ": not a regular file";
    case MtlLibraryStatus::OverBudget:
        return name + ": larger than the " + std::to_string(kMaxMtlLibraryBytes) +
               " bytes all libraries of a model may take together";
    case MtlLibraryStatus::NameTooLong:
        return name + ": a name longer than " + std::to_string(kMaxMtlPathBytes) + " bytes";
    case MtlLibraryStatus::NamesTheModel:
        return name + ": names the model itself";
    case MtlLibraryStatus::AlreadyRead:
        return name + ": already read";
    case MtlLibraryStatus::PastAttemptLimit:
        return name + " and any after it: not read, a model may name at most " + std::to_string(kMaxMtlLibraryAttempts);
    case MtlLibraryStatus::NotText:
        return name + ": not a text file";
    }
    return std::string();
}
