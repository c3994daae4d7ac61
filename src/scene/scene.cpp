/*
 * Edits the scene's object list and clears its libraries of entries that no object draws with.
 * Meshes and textures go through the same helpers, told apart by a pointer to the index member
 * concerned.
 */
#include "scene/scene.h"

namespace {

std::vector<bool> usedFlags(int size, const std::vector<SceneObject>& objects, int SceneObject::*index) {
    std::vector<bool> used(static_cast<std::size_t>(size), false);
    for (const SceneObject& object : objects) {
        if (object.*index >= 0 && object.*index < size) used[static_cast<std::size_t>(object.*index)] = true;
    }
    return used;
}

// An index of -1 is left alone, so an untextured object stays untextured.
void renumber(std::vector<SceneObject>& objects, int SceneObject::*index, const std::vector<int>& new_index) {
    for (SceneObject& object : objects) {
        const int old = object.*index;
        if (old >= 0 && old < static_cast<int>(new_index.size()))
            object.*index = new_index[static_cast<std::size_t>(old)];
    }
}

template <typename Handle>
std::vector<LibraryEntry<Handle>> takeUnusedOf(Library<Handle>& library, std::vector<SceneObject>& objects,
                                               int SceneObject::*index) {
    std::vector<int> new_index;
    // The flags are built from the old indexes, so this must come before renumber. With three
    // entries and the middle one taken, new_index is {0, -1, 1} and an object that used 2 now uses
    // 1. No object receives -1 here, because an entry in use always stays.
    std::vector<LibraryEntry<Handle>> taken = library.takeUnused(usedFlags(library.size(), objects, index), new_index);
    renumber(objects, index, new_index);
    return taken;
}

} // namespace

int Scene::addObject(const SceneObject& object) {
    objects.push_back(object);
    return objectCount() - 1;
}

void Scene::removeObject(int index) {
    if (!hasObject(index)) return;
    objects.erase(objects.begin() + index);
}

UnusedAssets Scene::takeUnusedAssets() {
    UnusedAssets unused;
    unused.meshes = takeUnusedOf(meshes, objects, &SceneObject::mesh);
    unused.textures = takeUnusedOf(textures, objects, &SceneObject::texture);
    return unused;
}
