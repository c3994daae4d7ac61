#pragma once

#include "app/redraw_policy.h"

// What the Dear ImGui frame just built asks of the frame loop: a blinking text cursor, a
// hover delay, a fade under way, keys or buttons held, settings waiting to be written.
// Call after ImGui::Render; without a GUI context, nothing is asked.
GuiActivity currentGuiActivity();
