#pragma once

#include <string>

#include "formats/file_identity.h"
#include "formats/scene_file.h"
#include "scene/scene.h"

// The built-in shapes and the default texture as start-up records them, without their GL
// data: kept while no object uses them, named by their files, referenced by their
// built-in names and, when their folders are given, found again by their own files.
inline void addBuiltIns(Scene& scene, const std::string& resource_folder = "",
                        const std::string& textures_folder = "") {
    for (const char* shape : kBuiltinMeshNames) {
        LibraryEntry<Mesh> entry;
        entry.name = std::string(shape) + ".obj";
        entry.reference = std::string(kBuiltinPrefix) + shape;
        if (!resource_folder.empty()) entry.source = identifyFile(resource_folder + entry.name);
        entry.kept = true;
        scene.meshes.add(entry);
    }
    LibraryEntry<Texture2D> sun;
    sun.name = "sun.png";
    sun.reference = std::string(kBuiltinPrefix) + kBuiltinTextureName;
    if (!textures_folder.empty()) sun.source = identifyFile(textures_folder + sun.name);
    sun.kept = true;
    scene.textures.add(sun);
}
