#pragma once

#include <cstddef>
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

inline constexpr std::size_t kRenameBytes = 256;

// What the control panel keeps from one frame to the next.
struct PanelState {
    // The built-in shape chosen for ADD, its index in kBuiltinMeshNames: the sphere until
    // the user chooses, so ADD always adds something.
    int selectedPrimitive = 0; // "sphere", the first of kBuiltinMeshNames
    // The object whose name is being typed in the list, and the text so far; the field
    // takes the keyboard in the frame it appears.
    ObjectId renaming = kNoObject;
    bool renameFocus = false;
    char renameText[kRenameBytes] = {};
    // The height the selected object's block took when last drawn, which the list leaves
    // it below.
    float selectedBlockHeight = 0.0f;
    // The edits under way, of an object and of the background colour.
    std::optional<PendingObjectEdit> objectEdit;
    std::optional<glm::vec3> backgroundEdit;

    bool editing() const { return objectEdit.has_value() || backgroundEdit.has_value(); }
};
