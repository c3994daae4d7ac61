/*
 * Carries the left button's gestures from one frame to the next through the editor's view state. A
 * press either stores a drag in view.dragging or changes the selection; while a drag is stored,
 * each frame goes to it alone, until the button is up or its object is gone. The outer function
 * compares the state before and after, to decide whether another frame is needed.
 */
#include "app/ui/view_mouse.h"

#include <imgui.h>

#include "app/editor.h"
#include "scene/storable_values.h"

namespace {

const char* verbOf(HandleMode mode) {
    switch (mode) {
    case HandleMode::Move:
        break;
    case HandleMode::Rotate:
        return "rotate";
    case HandleMode::Scale:
        return "scale";
    }
    return "move";
}

// Puts transform into object, each value kept storable (a drag far off towards the
// horizon gives no infinities).
void applyTransform(SceneObject& object, const ObjectTransform& transform) {
    object.translation = finiteOr(transform.translation, object.translation);
    object.rotation = finiteOr(transform.rotation, object.rotation);
    object.scale = finiteOr(transform.scale, object.scale);
}

// The drag under way follows the pointer; on release it becomes one step of the history.
void continueDrag(Editor& editor, const glm::vec2& pointer) {
    HandleDragInProgress& dragging = *editor.view.dragging;
    SceneObject* object = editor.scene.find(dragging.before.id());
    // The object can be deleted in mid-drag, for instance with the Delete key; the drag then ends
    // without a history step.
    if (object == nullptr) {
        editor.view.dragging.reset();
        return;
    }
    // Applied before the button is tested, so the pointer's position in the release frame still
    // counts.
    applyTransform(*object, dragHandle(dragging.drag, pointer));
    if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) return;
    // A drag that leaves the object as it was adds no step.
    if (*object != dragging.before) editor.history.recordObjectChange(editor.scene, dragging.before, dragging.label);
    editor.view.dragging.reset();
}

} // namespace

namespace {

void followPointer(Editor& editor) {
    const ImGuiIO& io = ImGui::GetIO();
    ViewEditing& view = editor.view;
    view.window = glm::vec2(io.DisplaySize.x, io.DisplaySize.y);
    const glm::vec2 pointer(io.MousePos.x, io.MousePos.y);
    // Comes before the test for the GUI wanting the mouse, so a drag goes on when the pointer
    // passes over a panel.
    if (view.dragging) {
        continueDrag(editor, pointer);
        return;
    }
    const bool over_view = !io.WantCaptureMouse && ImGui::IsMousePosValid();
    const SceneObject* selected = editor.scene.find(view.selected);
    HandleFrame frame;
    if (selected != nullptr) frame = handleFrame(editor.camera, view.window, transformOf(*selected), view.mode);
    view.hovered = over_view && frame.visible ? handleUnderPointer(frame, view.mode, pointer) : HandlePart::None;
    if (!over_view || !ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return;
    if (view.hovered != HandlePart::None) {
        HandleDrag drag = beginHandleDrag(frame, view.hovered, transformOf(*selected), pointer);
        // A drag that does not become active falls through to selecting what lies under the
        // pointer.
        if (drag.active()) {
            // The copy of the object taken here is what the history step is later recorded
            // against; rotating "cube" gives the label "rotate cube".
            view.dragging =
                HandleDragInProgress{drag, *selected, std::string(verbOf(view.mode)) + " " + selected->name};
            return;
        }
    }
    view.select(objectUnderPointer(editor.scene, editor.camera, pointer, view.window));
}

} // namespace

void handleViewMouse(Editor& editor) {
    ViewEditing& view = editor.view;
    keepSelectionValid(view, editor.scene);
    const ObjectId selected = view.selected;
    const HandlePart hovered = view.hovered;
    // Read before the pointer is followed, so the frame that ends a drag still asks for a redraw.
    const bool dragging = view.dragging.has_value();
    followPointer(editor);
    // The outline, the handle's highlight and a drag show in the frames after this one.
    if (view.selected != selected || view.hovered != hovered || dragging || view.dragging)
        editor.redraw.requestRedraw();
}
