/*
 * Turns an unsaved scene into recovery text and back. Writing puts a one-line JSON header before
 * the scene's own text; reading splits at the first newline, checks the header, then hands the
 * rest to the scene reader. A file is loaded whole under a size limit and then read as text.
 * Refusals come back as words, with no record set.
 */
#include "formats/recovery_file.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "formats/lossless_text.h"
#include "formats/regular_file.h"

const char* const kRecoveryFormatName = "scene-editor-recovery";

namespace {

using Json = nlohmann::json;

// The header line is short: a format, a version and one path.
constexpr std::size_t kMaxHeaderBytes = 3 * kMaxScenePathBytes + 256;

RecoveryReadResult refused(std::string why) {
    RecoveryReadResult result;
    result.refusal = std::move(why);
    return result;
}

// The scene file the header names, or why the header is not one of this editor's.
std::optional<std::string> readHeader(std::string_view line, std::string& why) {
    // Exceptions are off, so bad JSON yields a discarded value, which is not an object and is
    // refused below.
    const Json header = Json::parse(line.begin(), line.end(), nullptr, false);
    const auto format = header.is_object() ? header.find("format") : header.end();
    if (!header.is_object() || format == header.end() || !format->is_string() ||
        format->get_ref<const std::string&>() != kRecoveryFormatName) {
        why = "not a recovery file of this editor";
        return std::nullopt;
    }
    const auto version = header.find("version");
    // A version written as 1.0 is refused too, since the parser holds it as a float.
    if (version == header.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != kRecoveryFormatVersion) {
        why = "of a recovery file version this editor does not read";
        return std::nullopt;
    }
    const auto file = header.find("sceneFile");
    // With format and version already found, a size of 3 leaves room for sceneFile and nothing
    // else.
    if (header.size() != 3 || file == header.end() || !file->is_string()) {
        why = "its first line is damaged";
        return std::nullopt;
    }
    std::optional<std::string> path = bytesOfStorableText(file->get_ref<const std::string&>());
    if (!path || path->size() > kMaxScenePathBytes) why = "its first line is damaged";
    return path;
}

} // namespace

std::string writeRecoveryText(const RecoveryRecord& record) {
    nlohmann::ordered_json header;
    header["format"] = kRecoveryFormatName;
    header["version"] = kRecoveryFormatVersion;
    header["sceneFile"] = storableText(record.sceneFile);
    // dump() without an indent stays on one line and escapes a newline inside the path, so the
    // first raw newline is where the header ends.
    return header.dump() + "\n" + writeSceneText(record.document);
}

RecoveryReadResult readRecoveryText(std::string_view text) {
    const std::size_t end = text.find('\n');
    // Checked before parsing, so an overlong first line never reaches the JSON parser.
    if (end == std::string_view::npos || end > kMaxHeaderBytes) return refused("not a recovery file of this editor");
    std::string why;
    std::optional<std::string> scene_file = readHeader(text.substr(0, end), why);
    if (!scene_file) return refused(why);
    SceneReadResult scene = readSceneText(text.substr(end + 1));
    if (!scene.document) return refused("its scene is damaged: " + describeSceneRead(scene));
    RecoveryReadResult result;
    result.record = RecoveryRecord{std::move(*scene_file), std::move(*scene.document)};
    return result;
}

RecoveryReadResult readRecoveryFile(const std::string& path) {
    RegularFile file;
    switch (file.open(path)) {
    case FileOpenStatus::CannotOpen:
        return refused(nothingAt(path) ? kNothingThere : "it cannot be opened");
    case FileOpenStatus::NotRegularFile:
        return refused("not a regular file");
    case FileOpenStatus::Opened:
        break;
    }
    std::vector<unsigned char> bytes;
    const std::size_t limit = kMaxSceneFileBytes + kMaxHeaderBytes + 1;
    // The size check turns a big file away before any reading; readAll applies the limit again in
    // case the file has grown since.
    if (file.size() > limit || file.readAll(bytes, limit) != FileReadStatus::Read)
        return refused("it cannot be read whole");
    return readRecoveryText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
