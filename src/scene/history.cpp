/*
 * Edits a scene while keeping steps that can be played backwards and forwards. An edit changes the
 * scene, gathers the state on both sides of it and passes that to record, which numbers the new
 * state and makes it the current one. undo and redo move the cursor over the steps and let apply
 * play a single change in the direction asked for. Steps replay by stored index, identity and
 * whole record, so they fit only the scene they were recorded on, in the state the cursor stands
 * for.
 */
#include "scene/history.h"

#include <utility>

namespace {

// Joins lambdas into one callable, from which std::visit picks the overload for the alternative
// held; a Change alternative without a lambda does not compile.
template <typename... Ts>
struct Visitor : Ts... {
    using Ts::operator()...;
};
template <typename... Ts>
Visitor(Ts...) -> Visitor<Ts...>;

} // namespace

ObjectId History::addObject(Scene& scene, SceneObject object, std::string label) {
    return insertObject(scene, scene.objectCount(), std::move(object), std::move(label));
}

ObjectId History::insertObject(Scene& scene, int index, SceneObject object, std::string label) {
    const ObjectId id = scene.insertObject(index, std::move(object));
    // The index asked for may have been clamped, so the real place is looked up: 99 in a scene of
    // three objects is recorded as 3.
    const int placed = scene.indexOf(id);
    // Copied back out of the scene so that the record carries the identity given there, by which
    // undo removes it and later steps find it after a redo.
    record(std::move(label), ObjectPresence{placed, scene.objectAt(placed), true});
    return id;
}

std::vector<ObjectId> History::addObjects(Scene& scene, std::vector<SceneObject> objects, std::string label) {
    std::vector<ObjectId> ids;
    if (objects.empty()) return ids;
    // Taken before the loop, the count is the first new object's index; object i then belongs at
    // index + i.
    ObjectsAdded added{scene.objectCount(), {}};
    for (SceneObject& object : objects) {
        ids.push_back(scene.addObject(std::move(object)));
        added.objects.push_back(scene.objectAt(scene.objectCount() - 1));
    }
    record(std::move(label), std::move(added));
    return ids;
}

bool History::removeObject(Scene& scene, ObjectId id, std::string label) {
    const int index = scene.indexOf(id);
    if (index < 0) return false;
    // Index and record must both be taken before the removal, as undo needs them to put the object
    // back in its place.
    ObjectPresence removed{index, scene.objectAt(index), false};
    scene.removeObject(id);
    record(std::move(label), std::move(removed));
    return true;
}

bool History::changeObject(Scene& scene, const SceneObject& after, std::string label) {
    const SceneObject* current = scene.find(after.id());
    if (current == nullptr || *current == after) return false;
    ObjectChange change{*current, after};
    scene.replaceObject(after);
    record(std::move(label), std::move(change));
    return true;
}

void History::setBackground(Scene& scene, const glm::vec3& background, std::string label) {
    if (scene.background == background) return;
    const glm::vec3 before = scene.background;
    scene.background = background;
    record(std::move(label), BackgroundChange{before, background});
}

void History::replaceScene(Scene& scene, std::vector<SceneObject> objects, const glm::vec3& background,
                           std::string label) {
    replace(scene, std::move(objects), background, std::move(label), std::nullopt);
}

void History::openScene(Scene& scene, std::vector<SceneObject> objects, const glm::vec3& background, std::string label,
                        std::string path) {
    // The file holds the state the replacement leads to, whose number the step takes.
    replace(scene, std::move(objects), background, std::move(label), SceneFile{std::move(path), nextState_});
}

void History::recoverScene(Scene& scene, std::vector<SceneObject> objects, const glm::vec3& background,
                           std::string label, std::string path) {
    // No step is ever numbered kNoState, so the scene counts as unsaved until markSaved runs or an
    // undo brings the former file back.
    replace(scene, std::move(objects), background, std::move(label), SceneFile{std::move(path), kNoState});
}

void History::replace(Scene& scene, std::vector<SceneObject> objects, const glm::vec3& background, std::string label,
                      std::optional<SceneFile> file) {
    SceneReplacement replacement{scene.objects(), scene.withNewIdentities(std::move(objects)), scene.background,
                                 background};
    // Must run before replacement is moved into the step below.
    apply(scene, replacement, true);
    // Stays empty when no file is given, so undoing a plain replacement leaves the scene's file
    // alone.
    std::optional<SceneFile> before;
    if (file) {
        before = std::move(file_);
        file_ = std::move(*file);
    }
    record(std::move(label), std::move(replacement), std::move(before));
}

bool History::recordObjectChange(const Scene& scene, const SceneObject& before, std::string label) {
    const SceneObject* after = scene.find(before.id());
    // A drag that ends where it began compares equal, leaving no step and keeping what could be
    // redone.
    if (after == nullptr || *after == before) return false;
    record(std::move(label), ObjectChange{before, *after});
    return true;
}

bool History::recordBackgroundChange(const Scene& scene, const glm::vec3& before, std::string label) {
    if (scene.background == before) return false;
    record(std::move(label), BackgroundChange{before, scene.background});
    return true;
}

bool History::undo(Scene& scene) {
    if (!canUndo()) return false;
    Step& step = steps_[--cursor_];
    apply(scene, step.change, false);
    // The swap leaves the current file in the step, where redo finds it again, including any save
    // made since.
    if (step.otherFile) std::swap(file_, *step.otherFile);
    ++changes_;
    return true;
}

bool History::redo(Scene& scene) {
    if (!canRedo()) return false;
    Step& step = steps_[cursor_++];
    apply(scene, step.change, true);
    if (step.otherFile) std::swap(file_, *step.otherFile);
    ++changes_;
    return true;
}

void History::markSaved(std::string path) {
    file_.path = std::move(path);
    file_.savedState = currentState();
}

void History::record(std::string label, Change change, std::optional<SceneFile> other_file) {
    // A new step ends the branch that could have been redone.
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(cursor_), steps_.end());
    // Numbers are not reused: after undoing state 5 a new step gets 6, so a file saved at 5 still
    // differs.
    steps_.push_back(Step{std::move(label), nextState_++, std::move(change), std::move(other_file)});
    if (steps_.size() > limit_) {
        // The dropped step's state becomes the one at cursor 0: with a limit of 2, recording state
        // 3 drops step 1 and the base becomes 1.
        baseState_ = steps_.front().state;
        steps_.pop_front();
    }
    cursor_ = steps_.size();
    ++changes_;
}

void History::apply(Scene& scene, const Change& change, bool forward) {
    std::visit(Visitor{
                   [&](const ObjectPresence& presence) {
                       // Redoing an addition and undoing a removal both put the object in; the
                       // other two cases take it out.
                       if (presence.added == forward)
                           scene.restoreObject(presence.index, presence.object);
                       else
                           scene.removeObject(presence.object.id());
                   },
                   [&](const ObjectChange& edit) { scene.replaceObject(forward ? edit.after : edit.before); },
                   [&](const BackgroundChange& edit) { scene.background = forward ? edit.after : edit.before; },
                   [&](const SceneReplacement& replacement) {
                       scene.setObjects(forward ? replacement.after : replacement.before);
                       scene.background = forward ? replacement.backgroundAfter : replacement.backgroundBefore;
                   },
                   [&](const ObjectsAdded& added) {
                       // Ascending order matters when restoring: with index 3, the object for
                       // place 4 needs the one at 3 there first.
                       for (std::size_t i = 0; i < added.objects.size(); ++i) {
                           if (forward)
                               scene.restoreObject(added.index + static_cast<int>(i), added.objects[i]);
                           else
                               scene.removeObject(added.objects[i].id());
                       }
                   },
               },
               change);
}
