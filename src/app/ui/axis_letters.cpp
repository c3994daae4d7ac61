/*
 * Converts the arrow tips from the indicator's own coordinates, -1 to 1 across its square with y
 * up, into Dear ImGui's, and draws a letter centred a little beyond each.
 */
#include "app/ui/axis_letters.h"

#include <array>

#include <imgui.h>

#include "app/editor.h"
#include "app/view_overlays.h"
#include "scene/handle_shapes.h"

namespace {

// Just past an arrow's tip, so the letter does not sit on the arrow.
constexpr float kBeyondTip = 1.18f;

} // namespace

void drawAxisLetters(const Editor& editor) {
    if (!editor.view.showAxes) return;
    const ImGuiIO& io = ImGui::GetIO();
    // Divides framebuffer pixels down to window units: at a scale of 2, 100 pixels become 50. A
    // scale of zero counts as 1, which keeps the divisions below finite.
    const float scale = io.DisplayFramebufferScale.y > 0.0f ? io.DisplayFramebufferScale.y : 1.0f;
    // The indicator's square in window pixels, y down.
    const float size = static_cast<float>(kAxisIndicatorPixels) / scale;
    const float left = static_cast<float>(kAxisIndicatorMargin) / scale;
    const float bottom = io.DisplaySize.y - static_cast<float>(kAxisIndicatorMargin) / scale;
    const std::array<glm::vec2, 3> tips = axisIndicatorTips(editor.camera.sceneRotation);
    const char* const letters[] = {"X", "Y", "Z"};
    ImDrawList* draw = ImGui::GetBackgroundDrawList();
    for (int axis = 0; axis < 3; ++axis) {
        const glm::vec2 tip = tips[static_cast<std::size_t>(axis)] * kBeyondTip;
        // Holds the letter's full size; the halving happens below, to centre it.
        const ImVec2 half = ImGui::CalcTextSize(letters[axis]);
        // A tip at x = 1 becomes 1.18, hence 1.09 of the square's width from its left edge, just
        // outside it.
        const ImVec2 at(left + (tip.x * 0.5f + 0.5f) * size - half.x * 0.5f,
                        bottom - (tip.y * 0.5f + 0.5f) * size - half.y * 0.5f);
        const glm::vec4 colour = axisColour(axis);
        draw->AddText(at, ImGui::GetColorU32(ImVec4(colour.r, colour.g, colour.b, 1.0f)), letters[axis]);
    }
}
