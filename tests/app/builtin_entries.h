#pragma once

#include <string>

#include "formats/file_identity.h"
#include "formats/scene_file.h"
#include "scene/scene.h"

// The built-in shapes and the default texture as start-up records them, without their GL
// data: kept while no object uses them, named by their files, referenced by their
// built-in names and, when their folders are given, found again by their own files. The
// cube's box is the one its file gives, so a marker drawn with it has the right size.
inline void addBuiltIns(Scene& scene, const std::string& resource_folder = "",
                        const std::string& textures_folder = "") {
    for (const char* shape : kBuiltinMeshNames) {
        MeshAsset entry;
        entry.name = std::string(shape) + ".obj";
        entry.reference = std::string(kBuiltinPrefix) + shape;
        if (!resource_folder.empty()) entry.source = identifyFile(resource_folder + entry.name);
        entry.bounds.add(glm::vec3(-1.0f));
        entry.bounds.add(glm::vec3(1.0f));
        entry.builtin = true;
        scene.meshes.add(entry);
    }
    TextureAsset sun;
    sun.name = "sun.png";
    sun.reference = std::string(kBuiltinPrefix) + kBuiltinTextureName;
    if (!textures_folder.empty()) sun.source = identifyFile(textures_folder + sun.name);
    sun.builtin = true;
    scene.textures.add(sun);
}

// The built-in shape of this name ("cube"), as the panel's ADD finds it.
inline MeshRef builtinMesh(const Scene& scene, const std::string& shape) {
    return scene.meshes.findBuiltin(kBuiltinPrefix + shape);
}

// An object of a built-in shape, named after its file as ADD names it.
inline SceneObject builtinObject(const Scene& scene, const std::string& shape) {
    SceneObject object;
    object.mesh = builtinMesh(scene, shape);
    object.name = shape + ".obj";
    return object;
}
