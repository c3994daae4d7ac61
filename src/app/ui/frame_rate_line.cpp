/*
 * Shows the frame time as one line of text in one of three forms; each branch submits a single
 * text item, so the probe that follows always finds this line.
 */
#include "app/ui/frame_rate_line.h"

#include <imgui.h>

#include "app/redraw_policy.h"
#include "app/ui/widget_probe.h"

namespace {

void drawRateText(const RedrawPolicy& redraw) {
    if (redraw.frameShowsIdle()) {
        ImGui::TextUnformatted("Application idle (drawing on change)");
        return;
    }
    const double seconds = redraw.frameSeconds();
    if (seconds <= 0.0) {
        // The first frame after a wait: nothing measured yet.
        ImGui::TextUnformatted("Application average -- ms/frame (-- FPS)");
        return;
    }
    // With 0.016 seconds this reads "16.000 ms/frame (62.5 FPS)".
    ImGui::Text("Application average %.3f ms/frame (%.1f FPS)", seconds * 1000.0, 1.0 / seconds);
}

} // namespace

void drawFrameRateLine(const RedrawPolicy& redraw) {
    drawRateText(redraw);
    probeItem("frame rate");
}
