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

} // namespace

void handleShortcuts(Editor& editor) {
    if (ImGui::GetIO().WantTextInput || ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopup)) return;
    // A widget being dragged ends its edit first; its step is what undo must see.
    const bool allowed = historyMovesAllowed(editor, ImGui::IsAnyItemActive());
    if (pressedWithControl(GLFW_KEY_Z, false) && allowed) undo(editor);
    if ((pressedWithControl(GLFW_KEY_Z, true) || pressedWithControl(GLFW_KEY_Y, false)) && allowed) redo(editor);
    if (editor.requests.pending(editor.loads)) return;
    if (pressedWithControl(GLFW_KEY_S, false)) saveScene(editor);
    if (pressedWithControl(GLFW_KEY_S, true)) saveSceneAs(editor);
}
