#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "scene/scene.h"

// The scene's undo history, and the file the scene belongs to. Every change of the scene's
// objects or background goes through here as one step: the records of the objects it
// changed as they were before and after it (an object added, removed or edited, the whole
// list for a scene cleared, opened or recovered) and a label for the user ("move
// cube.obj"). Records share their meshes and textures, so a step costs what its objects'
// records cost, never their models; while a step holds a record, the library keeps the
// record's GL objects. The camera is no part of it: looking around is not an edit. Pure
// logic over the scene value, without GL or GUI.
//
// The history also knows which of its states was last opened or saved, so the scene knows
// whether it differs from its file: undoing back to that state makes it clean again.
class History {
public:
    // At least this many of the latest steps are kept; older ones are forgotten.
    static constexpr std::size_t kDefaultLimit = 200;

    explicit History(std::size_t limit = kDefaultLimit) : limit_(limit == 0 ? 1 : limit) {}

    // Changes made here: each is applied to scene and recorded as one step, which drops
    // whatever could have been redone. Adds a new object at the end, or at index (clamped),
    // and returns its identity.
    ObjectId addObject(Scene& scene, SceneObject object, std::string label);
    ObjectId insertObject(Scene& scene, int index, SceneObject object, std::string label);
    // Several objects added at the end as one step (the objects of one model file);
    // returns their identities in order. Records nothing for none.
    std::vector<ObjectId> addObjects(Scene& scene, std::vector<SceneObject> objects, std::string label);
    // False, recording nothing, when there is no such object.
    bool removeObject(Scene& scene, ObjectId id, std::string label);
    // Replaces the object of after's identity by after; false, recording nothing, when
    // there is no such object or nothing would change.
    bool changeObject(Scene& scene, const SceneObject& after, std::string label);
    void setBackground(Scene& scene, const glm::vec3& background, std::string label);

    // The whole scene at once: objects (each made a new object of the scene) and the
    // background replace what the scene held. replaceScene keeps the scene's file (for
    // "Clear"); openScene makes path the scene's file, holding the scene as it now is;
    // recoverScene makes path (empty for an untitled scene) the scene's file, which does
    // not hold what was recovered. Undoing any of them brings the scene before back, with
    // its file and whether it was saved.
    void replaceScene(Scene& scene, std::vector<SceneObject> objects, const glm::vec3& background, std::string label);
    void openScene(Scene& scene, std::vector<SceneObject> objects, const glm::vec3& background, std::string label,
                   std::string path);
    void recoverScene(Scene& scene, std::vector<SceneObject> objects, const glm::vec3& background, std::string label,
                      std::string path);

    // Changes already made in the scene, by a widget that edits an object or the
    // background in place while the user drags or types, recorded as one step from the
    // state before to the scene's now; false, recording nothing, when nothing changed or
    // the object is gone.
    bool recordObjectChange(const Scene& scene, const SceneObject& before, std::string label);
    bool recordBackgroundChange(const Scene& scene, const glm::vec3& before, std::string label);

    bool canUndo() const { return cursor_ > 0; }
    bool canRedo() const { return cursor_ < steps_.size(); }
    // What the next undo or redo does ("move cube.obj"); empty when there is none.
    std::string undoLabel() const { return canUndo() ? steps_[cursor_ - 1].label : std::string(); }
    std::string redoLabel() const { return canRedo() ? steps_[cursor_].label : std::string(); }
    // Steps back or forward; false when there is none.
    bool undo(Scene& scene);
    bool redo(Scene& scene);
    std::size_t stepCount() const { return steps_.size(); }

    // The file the scene belongs to; empty for an untitled scene.
    const std::string& sceneFile() const { return file_.path; }
    // Whether the scene differs from what its file was last opened or saved with; an
    // untitled scene, from the empty one it started as.
    bool unsaved() const { return file_.savedState != currentState(); }
    // The scene as it is now was saved to path, which it belongs to from now on.
    void markSaved(std::string path);

    // Grows with every change recorded, undone or redone: whoever keeps a copy of the
    // scene (the recovery file) knows by it whether the copy is still current.
    std::uint64_t changeCount() const { return changes_; }

private:
    // Each state of the scene the history can reach has a number of its own, never given
    // to another: the state before any step has the history's base number, and each step
    // numbers the state it leads to.
    using StateNumber = std::uint64_t;
    static constexpr StateNumber kNoState = ~StateNumber{0};

    struct SceneFile {
        std::string path;
        StateNumber savedState = 0;
    };

    // An object added (undone: removed) or, when !added, removed (undone: put back).
    struct ObjectPresence {
        int index;
        SceneObject object;
        bool added;
    };
    struct ObjectChange {
        SceneObject before;
        SceneObject after;
    };
    struct BackgroundChange {
        glm::vec3 before;
        glm::vec3 after;
    };
    struct SceneReplacement {
        std::vector<SceneObject> before;
        std::vector<SceneObject> after;
        glm::vec3 backgroundBefore;
        glm::vec3 backgroundAfter;
    };
    // Objects added together at the end (undone: removed together).
    struct ObjectsAdded {
        int index;
        std::vector<SceneObject> objects;
    };
    using Change = std::variant<ObjectPresence, ObjectChange, BackgroundChange, SceneReplacement, ObjectsAdded>;

    struct Step {
        std::string label;
        StateNumber state;
        Change change;
        // For a step that changes the scene's file: the file on the other side of it
        // (before it while it is done, after it while it is undone).
        std::optional<SceneFile> otherFile;
    };

    StateNumber currentState() const { return cursor_ > 0 ? steps_[cursor_ - 1].state : baseState_; }
    void record(std::string label, Change change, std::optional<SceneFile> other_file = std::nullopt);
    void replace(Scene& scene, std::vector<SceneObject> objects, const glm::vec3& background, std::string label,
                 std::optional<SceneFile> file);
    static void apply(Scene& scene, const Change& change, bool forward);

    std::size_t limit_;
    std::deque<Step> steps_;
    std::size_t cursor_ = 0; // steps before it are done, the others undone
    StateNumber baseState_ = 0;
    StateNumber nextState_ = 1;
    SceneFile file_;
    std::uint64_t changes_ = 0;
};
