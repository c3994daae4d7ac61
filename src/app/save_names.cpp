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

} // namespace

std::string sceneFileName(const std::string& path) {
    return extensionOf(path).empty() ? withExtension(path, ".json") : path;
}

std::optional<std::string> imageFileName(const std::string& path) {
    const std::string extension = extensionOf(path);
    if (extension.empty()) return withExtension(path, ".png");
    if (lowerCase(extension) == ".png") return path;
    return std::nullopt;
}
