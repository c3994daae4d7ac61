#pragma once

struct Editor;

// The left button on the view, inside an already started Dear ImGui frame and before the
// panel: a press on a part of the selection's handle starts dragging it, which changes
// the object's translation, rotation or scale as the pointer moves and becomes one step
// of the history on release; any other press selects the frontmost object under the
// pointer, or nothing over empty space. The handle's part under the pointer is kept for
// its highlight. Presses over the GUI's windows are the GUI's.
void handleViewMouse(Editor& editor);
