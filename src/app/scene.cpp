/*
 * Holds the editor's scene and view state as globals, with objects, meshes and textures in fixed
 * tables that each have a count. An append checks for room, fills the slot at the count and
 * returns its index, or -1 when the table is full. The source lookups scan the filled slots for an
 * entry that came from the same file.
 */
#include "app/scene.h"

#include <string>

#include "app/messages.h"

SceneObject objects[kTableCapacity];
int objectCount = 0;
// Slot i of meshes, meshNames and meshSources describes one mesh, and the slots below meshCount
// are the filled ones; the texture tables work alike.
Mesh meshes[kTableCapacity];
std::string meshNames[kTableCapacity];
FileIdentity meshSources[kTableCapacity];
int meshCount = 0;
Texture2D textures[kTableCapacity];
std::string textureNames[kTableCapacity];
FileIdentity textureSources[kTableCapacity];
int textureCount = 0;

ImVec4 backgroundColor = ImVec4(0.0f, 0.5f, 0.5f, 1.0f);
float fov = 45.0f;
glm::vec3 sceneRotation = glm::vec3(0.0f, 0.0f, 0.0f);
float yaw = 0.0f;
float pitch = 0.0f;
float lastX = 500.0f;
float lastY = 400.0f;
bool firstMouse = true;
bool middleButtonDown = false;
int selectedPrimitive = -1;
bool loadMeshRequested = false;
bool loadTextureRequested = false;
int textureTarget = 0;

namespace {

int findSource(const FileIdentity* sources, int count, const FileIdentity& source) {
    // An unknown identity matches nothing, so two entries without a known file are not taken for
    // the same one.
    if (!source.known()) return -1;
    for (int i = 0; i < count; ++i) {
        if (sources[i] == source) return i;
    }
    return -1;
}

} // namespace

// Posts the warning itself, so an append that finds no room just returns -1.
bool tableHasRoom(int count, const char* table) {
    if (count < kTableCapacity) return true;
    postMessage(MessageKind::Warning,
                std::string("The ") + table + " table is full (" + std::to_string(kTableCapacity) + " entries): nothing added");
    return false;
}

int findTextureSource(const FileIdentity& source) { return findSource(textureSources, textureCount, source); }

int findMeshSource(const FileIdentity& source) { return findSource(meshSources, meshCount, source); }

int appendObject(const SceneObject& object) {
    if (!tableHasRoom(objectCount, "object")) return -1;
    objects[objectCount] = object;
    // Returns the slot just filled: the first object gets index 0 and the count becomes 1.
    return objectCount++;
}

int appendMesh(const std::string& name, const Mesh& mesh, const FileIdentity& source) {
    if (!tableHasRoom(meshCount, "mesh")) return -1;
    meshNames[meshCount] = name;
    meshSources[meshCount] = source;
    meshes[meshCount] = mesh;
    return meshCount++;
}

int appendTexture(const std::string& name, const Texture2D& texture, const FileIdentity& source) {
    if (!tableHasRoom(textureCount, "texture")) return -1;
    textureNames[textureCount] = name;
    textureSources[textureCount] = source;
    textures[textureCount] = texture;
    return textureCount++;
}
