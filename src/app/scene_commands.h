#pragma once

#include "app/file_requests.h"

struct Editor;

// What the user asks of the scene as a whole and of its files, from the panel's buttons,
// the keyboard or the file dialog. Each changes the scene through its history.

// Whether undo and redo may run now: not while a file loads (its object or texture lands
// in the scene as it was when the file was chosen) and not while a widget is being
// edited (its edit becomes a step when it ends).
bool historyMovesAllowed(const Editor& editor, bool editing);

// One step back or forward, when allowed and there is one.
void undo(Editor& editor);
void redo(Editor& editor);

// "Clear": every object goes, as one step.
void clearScene(Editor& editor);

// What the dialog gave for a scene or image file, served.
void serveFileChoice(Editor& editor, const FileRequests::FileChoice& choice);
