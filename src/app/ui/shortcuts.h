#pragma once

struct Editor;

// The editor's own keys, inside an already started Dear ImGui frame, while no text field
// has the keyboard (a field's own Ctrl+Z undoes its typing) and no question waits for an
// answer: Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, Ctrl+S saves the scene and
// Ctrl+Shift+S saves it as another file (while the dialog is not already open).
void handleShortcuts(Editor& editor);
