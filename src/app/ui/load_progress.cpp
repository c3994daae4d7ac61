/*
 * Lays out the load's bar and button on one row from a single reading of the progress.
 */
#include "app/ui/load_progress.h"

#include <cmath>
#include <string>

#include <imgui.h>

#include "app/ui/widget_probe.h"

void drawLoadProgress(LoadRunner& loads) {
    const std::optional<LoadRunner::Progress> load = loads.progress();
    if (!load) return;
    const float fraction = load->fraction;
    // Rounded down, so 0.999 still reads 99%.
    const std::string overlay =
        "Loading " + load->name + ": " + std::to_string(static_cast<int>(std::floor(fraction * 100.0f))) + "%";
    // The button's label plus its padding on both sides; the bar's negative width leaves this and
    // the spacing free at the right.
    const float cancel_width = ImGui::CalcTextSize("Cancel").x + 2.0f * ImGui::GetStyle().FramePadding.x;
    ImGui::ProgressBar(fraction, ImVec2(-(cancel_width + ImGui::GetStyle().ItemSpacing.x), 0.0f), overlay.c_str());
    probeItem("progress");
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel");
    probeItem("Cancel");
    if (cancel) loads.cancel();
}
