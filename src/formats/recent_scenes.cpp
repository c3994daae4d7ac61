/*
 * Turns the list of recently used scene paths into JSON text and back, and keeps it ordered newest
 * first. Reading is all or nothing: the file's bytes go through one parse and a chain of checks,
 * and the first that fails gives a refusal with its reason and no paths.
 */
#include "formats/recent_scenes.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "formats/lossless_text.h"
#include "formats/regular_file.h"
#include "formats/scene_file.h"

const char* const kRecentScenesFormatName = "scene-editor-recent-scenes";

namespace {

using Json = nlohmann::json;

// Ten escaped paths at most, with room to spare.
constexpr std::size_t kMaxFileBytes = kMaxRecentScenes * kMaxScenePathBytes * 3 + 1024;

RecentScenesRead refused(std::string why) {
    RecentScenesRead result;
    result.refusal = std::move(why);
    return result;
}

std::optional<std::string> pathOf(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    std::optional<std::string> path = bytesOfStorableText(value.get_ref<const std::string&>());
    if (!path || path->empty() || path->size() > kMaxScenePathBytes || path->find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

} // namespace

// Checks no limits itself: more than kMaxRecentScenes paths, or one that pathOf rejects, gives
// text that readRecentScenesText refuses whole.
std::string writeRecentScenesText(const std::vector<std::string>& paths) {
    nlohmann::ordered_json root;
    root["format"] = kRecentScenesFormatName;
    root["version"] = kRecentScenesVersion;
    nlohmann::ordered_json scenes = nlohmann::ordered_json::array();
    for (const std::string& path : paths) scenes.push_back(storableText(path));
    root["scenes"] = std::move(scenes);
    return root.dump(2) + "\n";
}

RecentScenesRead readRecentScenesText(std::string_view text) {
    // With exceptions off, a syntax error gives a discarded value, which is no object and so fails
    // the next test.
    const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (!root.is_object()) return refused("not JSON of this editor");
    const auto format = root.find("format");
    if (format == root.end() || !format->is_string() ||
        format->get_ref<const std::string&>() != kRecentScenesFormatName)
        return refused("not a list of recent scenes of this editor");
    const auto version = root.find("version");
    if (version == root.end() || !version->is_number_integer() || version->get<std::int64_t>() != kRecentScenesVersion)
        return refused("of a version this editor does not read");
    const auto scenes = root.find("scenes");
    // Exactly the three keys the writer puts there: with format and version found above, a fourth
    // key means damage.
    if (root.size() != 3 || scenes == root.end() || !scenes->is_array() || scenes->size() > kMaxRecentScenes)
        return refused("damaged");
    std::vector<std::string> paths;
    for (const Json& value : *scenes) {
        std::optional<std::string> path = pathOf(value);
        if (!path) return refused("damaged");
        paths.push_back(std::move(*path));
    }
    RecentScenesRead result;
    result.paths = std::move(paths);
    return result;
}

RecentScenesRead readRecentScenesFile(const std::string& path) {
    // No file yet is an empty list, not a refusal: paths is set but holds nothing.
    if (nothingAt(path)) {
        RecentScenesRead none;
        none.paths.emplace();
        return none;
    }
    RegularFile file;
    if (file.open(path) != FileOpenStatus::Opened) return refused("it cannot be opened as a file");
    std::vector<unsigned char> bytes;
    if (file.readAll(bytes, kMaxFileBytes) != FileReadStatus::Read) return refused("it cannot be read whole");
    return readRecentScenesText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::string> withRecentScene(std::vector<std::string> paths, const std::string& path) {
    // Erased before it is inserted, so a known path moves to the front: b used again turns a, b, c
    // into b, a, c. Paths match byte for byte, so two spellings of one file stay two entries.
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    paths.insert(paths.begin(), path);
    // The oldest are last, so they are the ones cut.
    if (paths.size() > kMaxRecentScenes) paths.resize(kMaxRecentScenes);
    return paths;
}
