#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "scene/asset.h"
#include "scene/library.h"

// An object's identity: given by its scene when the object is added and never given
// again in that scene's life, so the history, the panel and any selection keep naming the
// same object however others are added, removed or reordered. 0 names no object.
using ObjectId = std::uint64_t;
constexpr ObjectId kNoObject = 0;

// One object of the scene: a plain record, cheap to copy, its mesh and texture shared
// with every other object and undo step that uses them. A mesh that is not loaded (its
// file missing or unreadable) still names the file by its reference, and so does a
// texture; a null texture means an untextured object.
class SceneObject {
public:
    ObjectId id() const { return id_; }

    glm::vec3 color = glm::vec3(1.0f, 1.0f, 1.0f);
    MeshRef mesh;
    TextureRef texture;
    std::string name;
    glm::vec3 translation = glm::vec3(0.0f, 0.0f, 0.0f);
    glm::vec3 rotation = glm::vec3(0.0f, 0.0f, 0.0f); // degrees about x, y, z
    glm::vec3 scale = glm::vec3(1.0f, 1.0f, 1.0f);
    // 1 opaque, down to 0 unseen; times the opacity of the model's materials.
    float opacity = 1.0f;
    // For a model with materials of its own: true while they colour it, false once the
    // user's colour or texture covers the whole object instead. Has no effect on a
    // model without materials, which always shows the object's colour and texture.
    bool modelMaterials = true;

    bool textured() const { return texture != nullptr; }
    // Whether the model's materials colour the object now.
    bool showsModelMaterials() const { return modelMaterials && mesh != nullptr && mesh->hasMaterials(); }

    // Field by field, the identity included; meshes and textures are the same when they
    // are the same record.
    bool operator==(const SceneObject& other) const;
    bool operator!=(const SceneObject& other) const { return !(*this == other); }

private:
    friend class Scene;
    ObjectId id_ = kNoObject;
};

// What no object of the scene, nor anything else, holds any more, for the GL side to
// release.
struct UnusedAssets {
    std::vector<MeshRef> meshes;
    std::vector<TextureRef> textures;
};

// The scene: its objects in drawing order, the meshes and textures loaded for reuse, and
// the colour behind them. Holds as many objects as memory allows. It makes no GL call and
// posts no message; every change of the objects goes through the member functions, which
// keep the identities apart.
class Scene {
public:
    MeshLibrary meshes;
    TextureLibrary textures;
    glm::vec3 background = glm::vec3(0.0f, 0.5f, 0.5f);

    const std::vector<SceneObject>& objects() const { return objects_; }
    int objectCount() const { return static_cast<int>(objects_.size()); }
    bool hasObject(int index) const { return index >= 0 && index < objectCount(); }
    // The object at a place in the list, to read or edit (its identity stays its own).
    const SceneObject& objectAt(int index) const { return objects_[static_cast<std::size_t>(index)]; }
    SceneObject& objectAt(int index) { return objects_[static_cast<std::size_t>(index)]; }

    // The place of the object of this identity in the list, or -1.
    int indexOf(ObjectId id) const;
    // The object of this identity, or null.
    const SceneObject* find(ObjectId id) const;
    SceneObject* find(ObjectId id);

    // Adds a new object (whatever identity the record had, it gets a new one) at the end,
    // or at index (clamped to the list), and returns its identity.
    ObjectId addObject(SceneObject object);
    ObjectId insertObject(int index, SceneObject object);

    // Puts back at index (clamped) an object this scene gave its identity to and that it
    // no longer holds, for undo and redo; false, changing nothing, when that identity is
    // in the scene already or is none.
    bool restoreObject(int index, SceneObject record);

    // Removes the object of this identity; later objects move up one place. The meshes and
    // textures it used stay until takeUnusedAssets. False when there is no such object.
    bool removeObject(ObjectId id);

    // Replaces the object of record's identity by record; false when there is none.
    bool replaceObject(const SceneObject& record);

    // The whole list at once, for undo and redo of a scene replaced as a whole: records
    // keep the identities this scene gave them.
    void setObjects(std::vector<SceneObject> records) { objects_ = std::move(records); }

    // Records made new objects of this scene, each with a fresh identity, in order: the
    // objects of an opened file.
    std::vector<SceneObject> withNewIdentities(std::vector<SceneObject> records);

    void clearObjects() { objects_.clear(); }

    // Takes out of the libraries every mesh and texture that nothing holds any more and
    // that is not built in, and hands them back.
    UnusedAssets takeUnusedAssets();

private:
    ObjectId nextIdentity() { return nextId_++; }

    std::vector<SceneObject> objects_;
    ObjectId nextId_ = 1;
};
