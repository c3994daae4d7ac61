#pragma once

#include <cstdlib>
#include <functional>
#include <string>

// Where the editor keeps what belongs to the user rather than to a scene: settings (the
// window layout, the recent scenes) in the XDG config folder and state (recovery files)
// in the XDG state folder, each in a "scene-editor" folder of its own. Nothing is ever
// written into the working directory.

// Reads one environment variable; nullptr when it is unset. std::getenv by default, a
// table in tests.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The editor's own folder name inside the XDG folders.
constexpr const char* kUserFolderName = "scene-editor";

// $XDG_CONFIG_HOME/scene-editor, or $HOME/.config/scene-editor when XDG_CONFIG_HOME is
// unset, empty or relative (the XDG rules say to ignore a relative one); empty when HOME
// is not usable either.
std::string configFolder(const EnvironmentLookup& environment = std::getenv);

// $XDG_STATE_HOME/scene-editor, or $HOME/.local/state/scene-editor, by the same rules.
std::string stateFolder(const EnvironmentLookup& environment = std::getenv);

// Makes folder and any missing parents, new ones readable by the user alone (0700, as the
// XDG rules ask). Empty when the folder is there afterwards, else why not in words for
// the user ("Permission denied").
std::string ensureFolder(const std::string& folder);
