#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/file_requests.h"
#include "app/question.h"
#include "app/recovery.h"
#include "scene/scene.h"

struct Editor;

// What the user asks of the scene as a whole and of its files, from the panel's buttons,
// the keyboard, the window, dropped files and the command line. Each changes the scene
// through its history, and nothing the user made is lost without a question: an action
// that would replace unsaved changes asks first whether to save them, and a save that
// would replace a file asks first whether to replace it.

// Whether undo and redo may run now: not while a file loads (its object or texture lands
// in the scene as it was when the file was chosen) and not while a widget is being
// edited (its edit becomes a step when it ends).
bool historyMovesAllowed(const Editor& editor, bool editing);

// One step back or forward, when there is one.
void undo(Editor& editor);
void redo(Editor& editor);

// Runs then at once when the scene has no unsaved changes. Otherwise asks, in a window
// titled "Unsaved changes", "Save changes to <name> before <purpose>?": "Save" saves the
// scene (through the dialog when it has no file yet) and runs then once it is saved, not
// when the save fails or is cancelled; "Don't Save" runs then; "Cancel" runs cancelled,
// when given, and nothing else.
void askToSaveThen(Editor& editor, const std::string& purpose, Continuation then, Continuation cancelled = {});

// "Clear": every object goes, as one step; asked about first while unsaved.
void clearScene(Editor& editor);

// "Open scene": asked about first while unsaved, then the dialog; the chosen file is
// opened when the dialog closes with Ok.
void openScene(Editor& editor);

// Opens the scene file at path, asking first while unsaved.
void openScenePath(Editor& editor, const std::string& path);

// A scene chosen under "Open recent": opened as openScenePath does; one that is gone is
// taken off the list, with a message.
void openRecentScene(Editor& editor, const std::string& path);

// "Save scene" (Ctrl+S): to the scene's own file, asking only when that has become
// read-only; for an untitled scene, as "Save scene as...".
void saveScene(Editor& editor);

// "Save scene as..." (Ctrl+Shift+S): the dialog, proposing the scene's file name; a name
// without an extension gets ".json", and an existing file is asked about first.
void saveSceneAs(Editor& editor);

// "Save image": the dialog; the name must end in ".png" or have no extension (then it
// gets ".png"), and an existing file is asked about first.
void saveImage(Editor& editor);

// "Export glTF...": the dialog; the name must end in ".glb" or have no extension (then it
// gets ".glb"), and an existing file is asked about first.
void exportGltf(Editor& editor);

// The window's close button: true when the window may close now, with no unsaved
// changes. Otherwise asks first, and sets quitConfirmed once the user lets it close.
bool windowMayClose(Editor& editor);

// Start-up arguments or dropped files, opened in order as the frames go on (see
// serveQueuedFiles); their problems are said at once.
void queueFiles(Editor& editor, const FileArguments& arguments);

// Opens the queued files while nothing waits for the user; a scene that would replace
// unsaved changes asks first, and "Cancel" drops it and the files after it.
void serveQueuedFiles(Editor& editor);

// Keeps this editor's recovery file current, at now seconds on glfwGetTime's clock (see
// RecoverySchedule): written a little after the scene changes while it is unsaved,
// removed once nothing is; a write still due asks the frame loop to wake for it.
void keepRecoveryFile(Editor& editor, double now);

// Asks about each recovery file other editors left behind, oldest first: "Recover
// unsaved work from <time>?" with "Recover" (the scene it kept, unsaved, after asking
// about any unsaved changes) and "Discard". One that cannot be read gets one message and
// is set aside.
void offerRecoveries(Editor& editor, std::vector<std::unique_ptr<StaleRecovery>> stale);

// Removes the object of this identity as one step (not while a file loads: what it gives
// lands in the scene as it was when the file was chosen).
void deleteObject(Editor& editor, ObjectId id);

// Copies the object of this identity, as one step, right after it in the list and
// offset along x by a little more than its width so the copy is seen beside it; the copy
// is selected.
void duplicateObject(Editor& editor, ObjectId id);

// "Fit view", F and Home: frames the selection or every object in the part of the window
// the panel leaves free, at the zoom and orbit the view has.
enum class FitWhat { Selection, Everything };
void fitView(Editor& editor, FitWhat what);

// What the dialog gave for a scene or image file, served.
void serveFileChoice(Editor& editor, const FileRequests::FileChoice& choice);
