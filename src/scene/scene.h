#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "gl/mesh.h"
#include "gl/texture.h"
#include "scene/library.h"

// One object of the scene. mesh and texture are 0-based indexes into the scene's
// libraries; texture is -1 for an untextured object.
struct SceneObject {
    glm::vec3 color = glm::vec3(1.0f, 1.0f, 1.0f);
    int mesh = -1;
    int texture = -1;
    std::string name;
    glm::vec3 translation = glm::vec3(0.0f, 0.0f, 0.0f);
    glm::vec3 rotation = glm::vec3(0.0f, 0.0f, 0.0f); // degrees about x, y, z
    glm::vec3 scale = glm::vec3(1.0f, 1.0f, 1.0f);

    bool textured() const { return texture >= 0; }
};

using MeshLibrary = Library<Mesh>;
using TextureLibrary = Library<Texture2D>;

// What no object of the scene uses any more, for the GL side to release.
struct UnusedAssets {
    std::vector<LibraryEntry<Mesh>> meshes;
    std::vector<LibraryEntry<Texture2D>> textures;
};

// The scene: its objects in drawing order, the meshes and textures they draw with, and
// the colour behind them. Holds as many objects as memory allows.
struct Scene {
    std::vector<SceneObject> objects;
    MeshLibrary meshes;
    TextureLibrary textures;
    glm::vec3 background = glm::vec3(0.0f, 0.5f, 0.5f);

    int objectCount() const { return static_cast<int>(objects.size()); }
    bool hasObject(int index) const { return index >= 0 && index < objectCount(); }

    // Appends an object and returns its index.
    int addObject(const SceneObject& object);

    // Removes the object at index; later objects move up one place. The meshes and
    // textures it used stay until takeUnusedAssets. An index out of range changes nothing.
    void removeObject(int index);
    void clearObjects() { objects.clear(); }

    // Takes out of the libraries every mesh and texture that no object uses and that is
    // not kept, renumbering the objects' indexes to match, and hands them back.
    UnusedAssets takeUnusedAssets();
};
