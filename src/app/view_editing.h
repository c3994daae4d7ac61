#pragma once

#include <optional>
#include <string>

#include "scene/handles.h"
#include "scene/scene.h"
#include "scene/view.h"

// A drag of the selection's handle under way: the drag's arithmetic, and the object as it
// was when the drag began, which the drag's one step of the history goes back to.
struct HandleDragInProgress {
    HandleDrag drag;
    SceneObject before;
    std::string label;
};

// What editing in the view keeps from one frame to the next: the selected object (by its
// identity, so it stays the same object however others come and go), the handle's mode,
// the part under the pointer and a drag under way, which helpers are shown, and the part
// of the window the panel covers, which "Fit view" keeps the objects out of.
struct ViewEditing {
    ObjectId selected = kNoObject;
    HandleMode mode = HandleMode::Move;
    HandlePart hovered = HandlePart::None;
    std::optional<HandleDragInProgress> dragging;
    bool showGrid = true;
    bool showAxes = true;
    ScreenRect panel;
    // The window's size in window pixels (the pointer's units) as of the last frame.
    glm::vec2 window = glm::vec2(1000.0f, 800.0f);
    // Set when the list should scroll the selected object's row into view.
    bool revealSelected = false;

    void select(ObjectId id) {
        if (id != selected) revealSelected = true;
        selected = id;
    }
};

// The selection once the scene has changed under it: kept while its object is still in
// scene (an undo may have brought it back or left it), cleared once it is gone; a drag
// of a gone object ends with it.
void keepSelectionValid(ViewEditing& view, const Scene& scene);

// The frontmost object under pointer (window pixels) in a view of viewport's size, by
// the triangles drawn: a loaded mesh's own, a missing one's marker's; none over empty
// space.
ObjectId objectUnderPointer(const Scene& scene, const Camera& camera, const glm::vec2& pointer,
                            const glm::vec2& viewport);
