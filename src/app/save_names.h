#pragma once

#include <optional>
#include <string>

// The names files are saved under, from what the user typed or chose.

// A scene file's: a name without an extension gets ".json"; any other is kept.
std::string sceneFileName(const std::string& path);

// An image's: ".png" (in any letter case) is kept and a name without an extension gets
// ".png"; nothing for a name of another extension, which an image is never saved as (a
// PNG written as "model.obj" would replace a model with a picture).
std::optional<std::string> imageFileName(const std::string& path);

// An exported glTF file's, as for an image: ".glb" kept, added to a name without an
// extension, nothing for another (the export must not replace a scene or a model).
std::optional<std::string> glbFileName(const std::string& path);
