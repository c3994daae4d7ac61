#include "app/ui/shortcuts.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/editor.h"
#include "app/scene_commands.h"

namespace {

// The Dear ImGui GLFW back end indexes its key table by GLFW's key codes; a key held down
// counts once.
bool pressedWithControl(int key, bool shift) {
    const ImGuiIO& io = ImGui::GetIO();
    return io.KeyCtrl && io.KeyShift == shift && !io.KeyAlt && ImGui::IsKeyPressed(key, false);
}

bool pressedAlone(int key) {
    const ImGuiIO& io = ImGui::GetIO();
    return !io.KeyCtrl && !io.KeyShift && !io.KeyAlt && ImGui::IsKeyPressed(key, false);
}

// The keys that act on the selection and the view.
void handleViewKeys(Editor& editor, bool letters) {
    ViewEditing& view = editor.view;
    if (pressedAlone(GLFW_KEY_DELETE)) deleteObject(editor, view.selected);
    if (pressedAlone(GLFW_KEY_ESCAPE)) view.select(kNoObject);
    if (pressedAlone(GLFW_KEY_HOME)) fitView(editor, FitWhat::Everything);
    if (pressedWithControl(GLFW_KEY_D, false)) duplicateObject(editor, view.selected);
    // Letters type into a text field that has the keyboard.
    if (!letters) return;
    if (pressedAlone(GLFW_KEY_F)) fitView(editor, FitWhat::Selection);
    if (pressedAlone(GLFW_KEY_W)) view.mode = HandleMode::Move;
    if (pressedAlone(GLFW_KEY_E)) view.mode = HandleMode::Rotate;
    if (pressedAlone(GLFW_KEY_R)) view.mode = HandleMode::Scale;
}

} // namespace

void handleShortcuts(Editor& editor) {
    const ImGuiIO& io = ImGui::GetIO();
    if (ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopup)) return;
    const bool typing = io.WantTextInput;
    // The pointer over the view says the user works there, whatever field kept the focus.
    if (!typing || !io.WantCaptureMouse) handleViewKeys(editor, !typing);
    if (typing) return;
    // A widget being dragged ends its edit first; its step is what undo must see.
    const bool allowed = historyMovesAllowed(editor, ImGui::IsAnyItemActive() || editor.view.dragging.has_value());
    if (pressedWithControl(GLFW_KEY_Z, false) && allowed) undo(editor);
    if ((pressedWithControl(GLFW_KEY_Z, true) || pressedWithControl(GLFW_KEY_Y, false)) && allowed) redo(editor);
    if (editor.requests.pending(editor.loads)) return;
    if (pressedWithControl(GLFW_KEY_S, false)) saveScene(editor);
    if (pressedWithControl(GLFW_KEY_S, true)) saveSceneAs(editor);
    if (pressedWithControl(GLFW_KEY_O, false)) openScene(editor);
}
