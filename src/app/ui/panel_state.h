#pragma once

#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "scene/scene.h"

// An edit of an object a widget makes in place while the user drags or types: the object
// as it was when the widget became active, and the step's label. It becomes one step of
// the history when the widget lets go.
struct PendingObjectEdit {
    SceneObject before;
    std::string label;
};

// What the control panel keeps from one frame to the next.
struct PanelState {
    // The built-in shape chosen for ADD, its index in kBuiltinMeshNames; -1 before the
    // user chooses.
    int selectedPrimitive = -1;
    // The object count the list was last drawn with: a larger count means objects were
    // added, and the list scrolls to show the newest.
    int objectCountShown = 0;
    // The edits under way, of an object and of the background colour.
    std::optional<PendingObjectEdit> objectEdit;
    std::optional<glm::vec3> backgroundEdit;

    bool editing() const { return objectEdit.has_value() || backgroundEdit.has_value(); }
};
