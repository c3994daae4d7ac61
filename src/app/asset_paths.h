#pragma once

#include <functional>
#include <string>
#include <vector>

// Where the editor's own files (shaders, built-in shapes, the default texture) are found,
// so it starts from any working directory, as a desktop launcher starts it.

// Where an installed editor's assets lie, relative to the prefix its program is in
// (prefix/bin/scene-editor, prefix/share/scene-editor/resource/vs.vert).
constexpr const char* kInstalledAssetFolder = "share/scene-editor";

// The places tried for an asset at relative (such as "resource/vs.vert"), in order: the
// folder above the executable's folder (the build tree's build/bin/../resource), the
// installed assets below that folder's share/scene-editor, then the working directory's
// parent and the working directory itself (for a run from the build or source tree).
std::vector<std::string> assetCandidates(const std::string& executable_folder, const std::string& relative);

// The first candidate for which exists is true, or empty when there is none.
std::string findAsset(const std::string& executable_folder, const std::string& relative,
                      const std::function<bool(const std::string&)>& exists);

// The running program's folder, from /proc/self/exe; empty when it cannot be read.
std::string executableFolder();

// findAsset for this program and the real file system (regular files only).
std::string locateAsset(const std::string& relative);
