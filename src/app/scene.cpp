#include "app/scene.h"

#include <string>

#include "app/messages.h"

SceneObject objects[kTableCapacity];
int objectCount = 0;
Mesh meshes[kTableCapacity];
std::string meshNames[kTableCapacity];
std::string meshPaths[kTableCapacity];
int meshCount = 0;
Texture2D textures[kTableCapacity];
std::string textureNames[kTableCapacity];
std::string texturePaths[kTableCapacity];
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
bool openSceneRequested = false;
bool saveSceneRequested = false;
bool saveImageRequested = false;

namespace {

int findName(const std::string* names, int count, const std::string& name) {
    for (int i = 0; i < count; ++i) {
        if (names[i] == name) return i;
    }
    return -1;
}

} // namespace

bool tableHasRoom(int count, const char* table) {
    if (count < kTableCapacity) return true;
    postMessage(MessageKind::Warning,
                std::string("The ") + table + " table is full (" + std::to_string(kTableCapacity) + " entries): nothing added");
    return false;
}

int findTextureIndex(std::string name) { return findName(textureNames, textureCount, name); }

int findMeshIndex(std::string name) { return findName(meshNames, meshCount, name); }

int findTexturePath(const std::string& path) { return findName(texturePaths, textureCount, path); }

int findMeshPath(const std::string& path) { return findName(meshPaths, meshCount, path); }

int appendObject(const SceneObject& object) {
    if (!tableHasRoom(objectCount, "object")) return -1;
    objects[objectCount] = object;
    return objectCount++;
}

int appendMesh(const std::string& name, const Mesh& mesh, const std::string& path) {
    if (!tableHasRoom(meshCount, "mesh")) return -1;
    meshNames[meshCount] = name;
    meshPaths[meshCount] = path;
    meshes[meshCount] = mesh;
    return meshCount++;
}

int appendTexture(const std::string& name, const Texture2D& texture, const std::string& path) {
    if (!tableHasRoom(textureCount, "texture")) return -1;
    textureNames[textureCount] = name;
    texturePaths[textureCount] = path;
    textures[textureCount] = texture;
    return textureCount++;
}

void removeObject(int index) {
    if (index < 0 || index >= objectCount) return;
    for (int i = index; i + 1 < objectCount; ++i) objects[i] = objects[i + 1];
    --objectCount;
    objects[objectCount] = SceneObject{};
    const int removed = index + 1;
    if (textureTarget == removed)
        textureTarget = 0;
    else if (textureTarget > removed)
        --textureTarget;
}

void clearObjects() {
    for (int i = 0; i < objectCount; ++i) objects[i] = SceneObject{};
    objectCount = 0;
    textureTarget = 0;
}
