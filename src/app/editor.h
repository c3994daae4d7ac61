#pragma once

#include <deque>
#include <memory>

#include "app/command_line.h"
#include "app/file_requests.h"
#include "app/load_runner.h"
#include "app/question.h"
#include "app/recent_list.h"
#include "app/recovery.h"
#include "app/view_editing.h"
#include "app/redraw_policy.h"
#include "app/ui/panel_state.h"
#include "app/ui/viewer_input.h"
#include "scene/history.h"
#include "scene/scene.h"
#include "scene/view.h"

// Files to open one after another (start-up arguments, dropped files): a scene among them
// waits for the user's answer when it would replace unsaved changes.
struct QueuedFiles {
    std::deque<FileArgument> files;
    ObjectId lastAdded = kNoObject; // the object the next texture goes to
};

// Everything a frame of the editor works on: the scene, owned by the entry function, and
// what the editor keeps around it: the scene's history (with the file it belongs to), the
// camera, the mouse gestures on the view, the panel's state, the file requests, the
// running load, the questions waiting for the user and what comes after them, and when to
// draw the next frame.
struct Editor {
    explicit Editor(Scene& edited) : scene(edited), viewer(camera) {}
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    Scene& scene;
    History history;
    Camera camera;
    ViewerInput viewer;
    PanelState panel;
    // The selection, its handle and the view's helpers.
    ViewEditing view;
    FileRequests requests;
    LoadRunner loads;
    // Whatever changes what the window shows outside an event asks for frames here
    // (requestRedraw, or wakeAt for a time to come); the frame loop draws only then.
    RedrawPolicy redraw;
    Questions questions;
    // What to do once the scene is saved through the dialog ("Save" in the unsaved-changes
    // question of an untitled scene); dropped when that save is cancelled or fails.
    Continuation afterSceneSaved;
    QueuedFiles queuedFiles;
    // The scene files opened or saved last, for "Open recent".
    RecentScenes recent;
    // This editor's recovery file; none when it cannot be kept (and in tests).
    std::unique_ptr<RecoveryFiles> recovery;
    RecoverySchedule recoverySchedule;
    // Set once the user has let the window close; the frame loop ends.
    bool quitConfirmed = false;
    // The framebuffer's aspect as of the last frame drawn, for actions of the panel; the
    // start window's 1000x800 until the first frame reports the real one.
    float aspect = 1.25f;
};
