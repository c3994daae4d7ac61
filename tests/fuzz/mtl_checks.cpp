// What must hold for any material library text.

#include <cmath>
#include <sstream>
#include <string_view>

#include "formats/mtl_reader.h"
#include "fuzz_checks.h"

namespace {

// The reader's own arrays and tinyobjloader's record of each material, a few hundred
// bytes a material at most, beside the copies of the text it makes.
constexpr std::int64_t kMtlHeapPerByte = 64;
// A fixed allowance for costs that don't grow with the text: a 1000-byte input may take 1048576 +
// 64000 bytes.
constexpr std::int64_t kMtlHeapBase = 1 << 20;

// NaN fails both comparisons, so it counts as outside the range.
bool unit(float value) { return value >= 0.0f && value <= 1.0f; }

// Gives the first broken rule as a message, or an empty string when all hold.
std::string materialInvariants(const MaterialLibraries& libraries) {
    if (libraries.materials.size() > kMaxMtlMaterials) return "more materials than the limit";
    if (libraries.byName.size() != libraries.materials.size()) return "the name index does not match the materials";
    for (std::size_t i = 0; i < libraries.materials.size(); ++i) {
        const MtlMaterial& material = libraries.materials[i];
        if (material.name.empty()) return "a material without a name";
        // Compares addresses, not contents: the lookup must lead to this very element, so two
        // materials sharing a name cannot both pass.
        if (libraries.find(material.name) != &material) return "a name that does not find its material";
        if (!unit(material.diffuse.r) || !unit(material.diffuse.g) || !unit(material.diffuse.b))
            return "a diffuse colour outside 0..1";
        if (!unit(material.opacity)) return "an opacity outside 0..1";
        const MtlTextureOptions& options = material.diffuseTextureOptions;
        if (!std::isfinite(options.scale.x) || !std::isfinite(options.scale.y) || !std::isfinite(options.offset.x) ||
            !std::isfinite(options.offset.y))
            return "texture options that are not finite";
        // The 3 extra bytes are room for "/m/", the folder checkMtlText passes plus a separator.
        if (material.diffuseTexture.size() > kMaxMtlPathBytes + 3) return "a texture path beyond the limit";
        if (!material.diffuseTexture.empty() && material.diffuseTexture.compare(0, 1, "/") != 0)
            return "a texture path not resolved against the folder";
        if (material.diffuseTexture.find('\\') != std::string::npos) return "a backslash left in a texture path";
    }
    return std::string();
}

// Flattens a result to text so that two reads compare with one string comparison. Warnings are
// part of it, so they must match in wording and order as well. Floats print with the stream's
// default six significant digits, so smaller differences don't show.
std::string summary(const MaterialLibraries& libraries) {
    std::ostringstream text;
    for (const MtlMaterial& material : libraries.materials)
        text << material.name << " " << material.diffuse.r << " " << material.diffuse.g << " " << material.diffuse.b
             << " " << material.opacity << " " << material.diffuseTexture << " " << material.diffuseTextureOptions.clamp
             << "\n";
    for (const std::string& warning : libraries.warnings) text << warning << "\n";
    return text.str();
}

} // namespace

// An empty result means every check held; otherwise it says what broke.
std::string checkMtlText(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::int64_t peak = 0;
    const MaterialLibraries libraries = withHeapPeak(
        [&] {
            // Built inside the measured call, so the memory of the result itself counts towards
            // the peak.
            MaterialLibraries read;
            readMaterialLibraryText(text, "/m", "fuzz.mtl", read);
            return read;
        },
        peak);
    // The bound is linear in the input size, so a short text that makes the reader allocate out of
    // proportion is reported.
    if (heapIsWatched() && peak > kMtlHeapBase + kMtlHeapPerByte * static_cast<std::int64_t>(size)) {
        std::ostringstream broken;
        broken << "reading took heap bytes (" << peak << ")";
        return broken.str();
    }
    std::string broken = materialInvariants(libraries);
    if (!broken.empty()) return broken;

    // Line ends are only line ends: the same text with CR LF reads the same.
    if (text.find('\r') == std::string_view::npos && text.find('\0') == std::string_view::npos) {
        // Texts that already hold a CR or a NUL are left out, so each CR in this copy is one added
        // before an LF: "a\nb" becomes "a\r\nb".
        std::string crlf;
        for (const char c : text) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        MaterialLibraries again;
        // Folder and file name are the same as in the first read, so only the line ends can make
        // the summaries differ.
        readMaterialLibraryText(crlf, "/m", "fuzz.mtl", again);
        if (summary(again) != summary(libraries)) return "CR LF line ends read as other materials";
    }
    return std::string();
}
