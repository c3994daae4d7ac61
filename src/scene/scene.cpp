/*
 * Keeps the scene's objects in one ordered list and finds them by identity with a linear search.
 * Identities come from a counter that only rises: inserting and withNewIdentities draw from it,
 * while restoring and replacing keep the one the record brings. A pointer from find holds only
 * until the list is next changed in length or replaced.
 */
#include "scene/scene.h"

#include <algorithm>

namespace {

template <typename Objects>
auto findIn(Objects& objects, ObjectId id) -> decltype(&objects[0]) {
    if (id == kNoObject) return nullptr;
    for (auto& object : objects) {
        if (object.id() == id) return &object;
    }
    return nullptr;
}

// The size itself is a valid place, the end: in a list of 3, -2 gives 0 and 9 gives 3.
std::size_t clampedPlace(int index, std::size_t size) {
    if (index < 0) return 0;
    return std::min(static_cast<std::size_t>(index), size);
}

} // namespace

bool SceneObject::operator==(const SceneObject& other) const {
    return id_ == other.id_ && color == other.color && mesh == other.mesh && texture == other.texture &&
           name == other.name && translation == other.translation && rotation == other.rotation &&
           scale == other.scale && opacity == other.opacity && modelMaterials == other.modelMaterials;
}

int Scene::indexOf(ObjectId id) const {
    const SceneObject* found = find(id);
    return found == nullptr ? -1 : static_cast<int>(found - objects_.data());
}

const SceneObject* Scene::find(ObjectId id) const { return findIn(objects_, id); }

SceneObject* Scene::find(ObjectId id) { return findIn(objects_, id); }

ObjectId Scene::addObject(SceneObject object) { return insertObject(objectCount(), std::move(object)); }

ObjectId Scene::insertObject(int index, SceneObject object) {
    object.id_ = nextIdentity();
    // Read before the record is moved into the list.
    const ObjectId id = object.id_;
    objects_.insert(objects_.begin() + static_cast<std::ptrdiff_t>(clampedPlace(index, objects_.size())),
                    std::move(object));
    return id;
}

bool Scene::restoreObject(int index, SceneObject record) {
    // nextId_ has not been given yet: when it is 5, identities 1 to 4 may come back and 5 is
    // refused.
    if (record.id_ == kNoObject || record.id_ >= nextId_ || find(record.id_) != nullptr) return false;
    objects_.insert(objects_.begin() + static_cast<std::ptrdiff_t>(clampedPlace(index, objects_.size())),
                    std::move(record));
    return true;
}

bool Scene::removeObject(ObjectId id) {
    const int index = indexOf(id);
    if (index < 0) return false;
    objects_.erase(objects_.begin() + index);
    return true;
}

bool Scene::replaceObject(const SceneObject& record) {
    SceneObject* found = find(record.id_);
    if (found == nullptr) return false;
    *found = record;
    return true;
}

// The list stays as it is; setObjects can then take these records with their identities kept,
// where insertObject would number them again.
std::vector<SceneObject> Scene::withNewIdentities(std::vector<SceneObject> records) {
    for (SceneObject& record : records) record.id_ = nextIdentity();
    return records;
}

UnusedAssets Scene::takeUnusedAssets() {
    UnusedAssets unused;
    unused.meshes = meshes.takeUnused();
    unused.textures = textures.takeUnused();
    return unused;
}
