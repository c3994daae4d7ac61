#pragma once

#include <GLFW/glfw3.h>

#include <string>

#include "app/editor.h"
#include "app/scene_commands.h"

// Opens the scene file at path into editor's scene as the editor opens one from its
// dialog, its recent list or its command line: the readers read the scene's files side
// by side and every frame moves the opening on, here without drawing, waiting for events
// while the files are read as the frame loop does. Returns once the opening is over.
inline void openSceneAsTheEditorDoes(Editor& editor, const std::string& path) {
    openScenePath(editor, path);
    while (editor.loads.inProgress()) {
        editor.loads.advance(editor.scene, editor.history);
        // The loader's end of a read wakes this at once, as it wakes the frame loop.
        if (editor.loads.isReading()) glfwWaitEventsTimeout(0.05);
    }
}
