#pragma once

#include <string>

#include <glm/glm.hpp>
#include <imgui.h>

#include "formats/file_identity.h"
#include "gl/mesh.h"
#include "gl/texture.h"

// One object of the scene. Ids are 1-based indexes into the mesh and texture tables.
struct SceneObject {
    glm::vec3 color = glm::vec3(1.0f, 1.0f, 1.0f);
    int meshId = 0;
    bool hasTexture = false;
    std::string name;
    int textureId = -1;
    glm::vec3 translation = glm::vec3(0.0f, 0.0f, 0.0f);
    glm::vec3 rotation = glm::vec3(0.0f, 0.0f, 0.0f); // degrees about x, y, z
    glm::vec3 scale = glm::vec3(1.0f, 1.0f, 1.0f);
};

// Room in every scene table.
constexpr int kTableCapacity = 50;

// The scene: process-wide tables, each with its used count. Meshes and textures only
// ever grow; objects can also be removed. A mesh or texture has a name, the bare file
// name its objects show, and a source, the file it was read from (the built-ins' too), by
// which a chosen file finds it again.
extern SceneObject objects[kTableCapacity];
extern int objectCount;
extern Mesh meshes[kTableCapacity];
extern std::string meshNames[kTableCapacity];
extern FileIdentity meshSources[kTableCapacity];
// Where each mesh and texture came from, for scene files: the absolute path it was loaded
// from, or "builtin:<name>" for a built-in one; empty when unknown.
extern std::string meshPaths[kTableCapacity];
extern int meshCount;
extern Texture2D textures[kTableCapacity];
extern std::string textureNames[kTableCapacity];
extern FileIdentity textureSources[kTableCapacity];
extern std::string texturePaths[kTableCapacity];
extern int textureCount;

// View state, clear colour and the requests between the control panel and the file dialog.
extern ImVec4 backgroundColor;
extern float fov;               // vertical field of view, degrees
extern glm::vec3 sceneRotation; // whole-scene orbit, degrees; z stays 0
extern float yaw;
extern float pitch;
extern float lastX;
extern float lastY;
extern bool firstMouse;
extern bool middleButtonDown;
extern int selectedPrimitive;
extern bool loadMeshRequested;
extern bool loadTextureRequested;
extern int textureTarget; // 1-based object index; 0 when that object was removed
extern bool openSceneRequested;
extern bool saveSceneRequested;
extern bool saveImageRequested;

// 0-based index of the first used entry read from this very file (same canonical path,
// size and modification time), or -1; always -1 for an unknown identity. Names are not
// compared: many files share a name.
int findTextureSource(const FileIdentity& source);
int findMeshSource(const FileIdentity& source);
// The same for the file at path as it is now, as scene files name their files, or for a
// built-in by its built-in name ("builtin:cube").
int findTexturePath(const std::string& path);
int findMeshPath(const std::string& path);

// True when a table with this many used entries can take one more; otherwise writes
// one line on stderr saying which table is full.
bool tableHasRoom(int count, const char* table);

// Appends to a table and returns the new entry's 0-based index. A full table refuses
// the append with one line on stderr and returns -1; nothing is written past a table.
int appendObject(const SceneObject& object);
// source is the file it was read from; path, its reference in scene files, defaults to
// the source's canonical path.
int appendMesh(const std::string& name, const Mesh& mesh, const FileIdentity& source = {},
               const std::string& path = "");
int appendTexture(const std::string& name, const Texture2D& texture, const FileIdentity& source = {},
                  const std::string& path = "");

// Removes the object at a 0-based index; later objects move up one place. The meshes and
// textures it used stay loaded. A pending texture request follows its object, and is
// dropped when its object goes. An index out of range changes nothing.
void removeObject(int index);
// Removes every object, with the same effect on a pending texture request.
void clearObjects();
