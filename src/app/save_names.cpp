#include "app/save_names.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

// The extension of the file name, "" when it has none; a name ending in a dot has none
// either, so "scene." becomes "scene.json" rather than "scene..json".
std::string extensionOf(const std::string& path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    return extension == "." ? "" : extension;
}

std::string withExtension(const std::string& path, const char* extension) {
    return (!path.empty() && path.back() == '.') ? path + (extension + 1) : path + extension;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The name kept when it ends in extension (in any letter case), extension added when it
// has none, nothing when it has another.
std::optional<std::string> nameOfKind(const std::string& path, const char* extension) {
    const std::string given = extensionOf(path);
    if (given.empty()) return withExtension(path, extension);
    if (lowerCase(given) == extension) return path;
    return std::nullopt;
}

} // namespace

std::string sceneFileName(const std::string& path) {
    return extensionOf(path).empty() ? withExtension(path, ".json") : path;
}

std::optional<std::string> imageFileName(const std::string& path) { return nameOfKind(path, ".png"); }

std::optional<std::string> glbFileName(const std::string& path) { return nameOfKind(path, ".glb"); }
