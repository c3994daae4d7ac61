#pragma once

// The material libraries (MTL files) an OBJ model names with `mtllib`: each material's
// diffuse colour, opacity and diffuse texture, read by tinyobjloader behind the editor's
// file guards. A library that cannot be used is a warning naming it, never a failure of
// the model. No GL is involved.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

// All the libraries one model names may take this many bytes together: real ones are a
// few kilobytes, and what is left of the budget bounds each next one.
constexpr std::uint64_t kMaxMtlLibraryBytes = 4 * 1024 * 1024;

// Libraries opened (or tried) for one model at most: a hostile `mtllib` line of a
// million names must not cost a million opens.
constexpr int kMaxMtlLibraryAttempts = 64;

// Materials read for one model at most, over all its libraries.
constexpr std::size_t kMaxMtlMaterials = 65536;

// A library name or texture path longer than this is refused: no file system has one.
constexpr std::size_t kMaxMtlPathBytes = 4096;

// How map_Kd's options place the texture, as read: -s (scale) and -o (offset) of the
// texture coordinates, -clamp on or off. The others (-bm, -blendu, -mm, -imfchan, ...)
// are read past and have no effect.
struct MtlTextureOptions {
    glm::vec2 scale{1.0f, 1.0f};
    glm::vec2 offset{0.0f, 0.0f};
    bool clamp = false;
};

// One material, ready to draw with.
struct MtlMaterial {
    // As the `newmtl` line gives it, blanks at either end removed.
    std::string name;
    // Kd, each channel clamped to 0..1; white when the material has no Kd (tinyobjloader
    // would make it black, or 0.6 grey beside a texture, which darkens the texture).
    glm::vec3 diffuse{1.0f, 1.0f, 1.0f};
    // d, else 1 - Tr (d wins when both are given, as tinyobjloader has it), clamped to
    // 0..1; 1 when neither is given or the value is not a number.
    float opacity = 1.0f;
    // map_Kd: relative paths resolved against the library's folder, backslashes taken as
    // folder separators (as Windows exporters write them); empty for none. Not opened
    // here: the texture reader does that with its own guards.
    std::string diffuseTexture;
    MtlTextureOptions diffuseTextureOptions;
};

enum class MtlLibraryStatus {
    Read,
    CannotOpen,       // missing or unreadable
    NotRegularFile,   // a directory, FIFO, device or socket: never read
    OverBudget,       // larger than what is left of kMaxMtlLibraryBytes
    NameTooLong,      // a name beyond kMaxMtlPathBytes
    NamesTheModel,    // the OBJ file itself
    AlreadyRead,      // the same file under another name or twice: read once
    PastAttemptLimit, // beyond kMaxMtlLibraryAttempts: not tried, nor any name after it
    NotText           // NUL bytes, or a UTF-16 or UTF-32 byte-order mark
};

// What became of one library name.
struct MtlLibraryResult {
    std::string name; // as the model wrote it
    std::string path; // where it was looked for
    MtlLibraryStatus status = MtlLibraryStatus::Read;
    std::size_t materials = 0; // materials it gave (only the first of each name counts)
};

// What a model's libraries came to.
struct MaterialLibraries {
    std::vector<MtlMaterial> materials;                  // the first definition of each name, in the order read
    std::unordered_map<std::string, std::size_t> byName; // where each name is in materials
    // One per name up to the first past kMaxMtlLibraryAttempts, which stands for the rest.
    std::vector<MtlLibraryResult> libraries;
    // One line per library that could not be used and per material or texture path that
    // was refused, each naming it; empty when all went well.
    std::vector<std::string> warnings;

    // The material of that name (blanks at either end ignored), or null. Constant time.
    const MtlMaterial* find(std::string_view name) const;
};

// Reads the libraries names gives (as the model's `mtllib` lines wrote them), relative
// names against the folder of the OBJ file at obj_path, absolute ones as they are. Each
// is opened only when it is a regular file within what is left of the byte budget, at
// most kMaxMtlLibraryAttempts of them; a library that is the OBJ file itself, or a file
// already read under another name, is not read again. Never fails: what cannot be used
// is in the warnings.
MaterialLibraries readMaterialLibraries(const std::string& obj_path, const std::vector<std::string>& names);

// Adds the materials of one library's text to into (with warnings naming library_name),
// texture paths resolved against folder (empty: as written). What readMaterialLibraries
// does with each library's bytes; for tests and fuzzing. Returns the materials added.
std::size_t readMaterialLibraryText(std::string_view text, const std::string& folder, const std::string& library_name,
                                    MaterialLibraries& into);

// Why a library gave nothing, in words for the user, naming it: "<name>: <why>"; empty
// for one that was read.
std::string describeMaterialLibrary(const MtlLibraryResult& library);
