#pragma once

struct Editor;

// The editor's own keys, inside an already started Dear ImGui frame, while no question
// waits for an answer. While no text field has the keyboard (a field's own Ctrl+Z undoes
// its typing): Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, Ctrl+S saves the scene,
// Ctrl+Shift+S saves it as another file and Ctrl+O opens one (while the dialog is not
// already open), W, E and R switch the handle to move, rotate and scale, F fits the
// selection into the view. Also while the pointer is over the view: Delete removes the
// selection, Ctrl+D duplicates it, Escape clears it and Home fits every object.
void handleShortcuts(Editor& editor);
