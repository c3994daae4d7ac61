#include "app/ui/gui_activity.h"

#include <algorithm>
#include <iterator>

#include <imgui.h>
#include <imgui_internal.h>

namespace {

// Dear ImGui fades the background behind a modal window and the window switcher's
// highlight in and out over a few frames, each step by the frame's time.
bool fading(float ratio) { return ratio > 0.0f && ratio < 1.0f; }

bool anyHeld(const ImGuiIO& io) {
    const auto held = [](bool down) { return down; };
    return std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), held) ||
           std::any_of(std::begin(io.KeysDown), std::end(io.KeysDown), held);
}

} // namespace

GuiActivity currentGuiActivity() {
    GuiActivity activity;
    const ImGuiContext* context = ImGui::GetCurrentContext();
    if (context == nullptr) return activity;
    const ImGuiContext& gui = *context;
    const ImGuiIO& io = gui.IO;
    // The text field being edited is the active widget, and its state is the one kept.
    const bool editing = gui.ActiveId != 0 && gui.InputTextState.ID == gui.ActiveId;
    activity.textInput = editing && io.ConfigInputTextCursorBlink;
    if (editing) activity.cursorBlinkTimer = gui.InputTextState.CursorAnim;
    activity.hoveredSeconds = gui.HoveredId != 0 ? gui.HoveredIdTimer : -1.0f;
    activity.animating =
        fading(gui.DimBgRatio) || fading(gui.NavWindowingHighlightAlpha) || gui.NavWindowingTarget != nullptr;
    activity.inputHeld = anyHeld(io);
    activity.settingsSaveSeconds = gui.SettingsDirtyTimer > 0.0f ? gui.SettingsDirtyTimer : -1.0f;
    return activity;
}
