#include "scene/scene.h"

#include <string>

#include "app/messages.h"
#include "formats/scene_file.h"

SceneObject objects[kTableCapacity];
int objectCount = 0;
Mesh meshes[kTableCapacity];
std::string meshNames[kTableCapacity];
FileIdentity meshSources[kTableCapacity];
std::string meshPaths[kTableCapacity];
int meshCount = 0;
Texture2D textures[kTableCapacity];
std::string textureNames[kTableCapacity];
FileIdentity textureSources[kTableCapacity];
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

int findSource(const FileIdentity* sources, int count, const FileIdentity& source) {
    if (!source.known()) return -1;
    for (int i = 0; i < count; ++i) {
        if (sources[i] == source) return i;
    }
    return -1;
}

// A built-in is named in scene files by its built-in name, not by a file to look at.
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

int findTextureSource(const FileIdentity& source) { return findSource(textureSources, textureCount, source); }

int findMeshSource(const FileIdentity& source) { return findSource(meshSources, meshCount, source); }

int findTexturePath(const std::string& path) {
    return isBuiltinReference(path) ? findName(texturePaths, textureCount, path) : findTextureSource(identifyFile(path));
}

int findMeshPath(const std::string& path) {
    return isBuiltinReference(path) ? findName(meshPaths, meshCount, path) : findMeshSource(identifyFile(path));
}

int appendObject(const SceneObject& object) {
    if (!tableHasRoom(objectCount, "object")) return -1;
    objects[objectCount] = object;
    return objectCount++;
}

int appendMesh(const std::string& name, const Mesh& mesh, const FileIdentity& source, const std::string& path) {
    if (!tableHasRoom(meshCount, "mesh")) return -1;
    meshNames[meshCount] = name;
    meshSources[meshCount] = source;
    meshPaths[meshCount] = path.empty() ? source.path : path;
    meshes[meshCount] = mesh;
    return meshCount++;
}

int appendTexture(const std::string& name, const Texture2D& texture, const FileIdentity& source,
                  const std::string& path) {
    if (!tableHasRoom(textureCount, "texture")) return -1;
    textureNames[textureCount] = name;
    textureSources[textureCount] = source;
    texturePaths[textureCount] = path.empty() ? source.path : path;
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
