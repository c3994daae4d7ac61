#pragma once

// A recovery file: what the editor writes while a scene has unsaved changes, so that a
// crash or a kill loses nothing. One line of JSON says what the file is and which scene
// file (if any) the scene belongs to; the rest is the scene as a scene file, which the
// scene reader checks as it checks any other.
//
//     {"format":"scene-editor-recovery","version":1,"sceneFile":"/home/me/room.json"}
//     {
//       "format": "scene-editor-scene",
//       ...

#include <optional>
#include <string>
#include <string_view>

#include "formats/scene_file.h"

extern const char* const kRecoveryFormatName;
constexpr int kRecoveryFormatVersion = 1;

struct RecoveryRecord {
    std::string sceneFile; // the file the scene belongs to; empty for an untitled one
    SceneDocument document;
};

// The record, or why there is none, in words for the user.
struct RecoveryReadResult {
    std::optional<RecoveryRecord> record;
    std::string refusal;
};

// The text of a recovery file. The document's references should be absolute: a recovery
// file lies apart from the scene's own folder.
std::string writeRecoveryText(const RecoveryRecord& record);

// Checks the header line and then the scene as readSceneText does.
RecoveryReadResult readRecoveryText(std::string_view text);

// readRecoveryText on a regular file, no larger than a scene file may be with its header.
RecoveryReadResult readRecoveryFile(const std::string& path);
