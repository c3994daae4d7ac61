#pragma once

#include "app/file_requests.h"
#include "app/load_runner.h"
#include "app/redraw_policy.h"
#include "app/ui/panel_state.h"
#include "app/ui/viewer_input.h"
#include "scene/history.h"
#include "scene/scene.h"
#include "scene/view.h"

// Everything a frame of the editor works on: the scene, owned by the entry function, and
// what the editor keeps around it: the scene's history (with the file it belongs to), the
// camera, the mouse gestures on the view, the panel's state, the file requests, the
// running load and when to draw the next frame.
struct Editor {
    explicit Editor(Scene& edited) : scene(edited), viewer(camera) {}
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    Scene& scene;
    History history;
    Camera camera;
    ViewerInput viewer;
    PanelState panel;
    FileRequests requests;
    LoadRunner loads;
    // Whatever changes what the window shows outside an event asks for frames here
    // (requestRedraw, or wakeAt for a time to come); the frame loop draws only then.
    RedrawPolicy redraw;
    // The framebuffer's aspect as of the last frame drawn, for actions of the panel; the
    // start window's 1000x800 until the first frame reports the real one.
    float aspect = 1.25f;
};
