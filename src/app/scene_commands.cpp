#include "app/scene_commands.h"

#include "app/editor.h"
#include "app/scene_image.h"
#include "app/scene_io.h"

bool historyMovesAllowed(const Editor& editor, bool editing) { return !editor.loads.inProgress() && !editing; }

void undo(Editor& editor) { editor.history.undo(editor.scene); }

void redo(Editor& editor) { editor.history.redo(editor.scene); }

void clearScene(Editor& editor) {
    if (editor.scene.objectCount() == 0) return;
    editor.history.replaceScene(editor.scene, {}, editor.scene.background, "clear the scene");
}

void serveFileChoice(Editor& editor, const FileRequests::FileChoice& choice) {
    if (!choice.ok) return;
    using DialogRequest = FileRequests::DialogRequest;
    switch (choice.request) {
    case DialogRequest::OpenScene:
        openSceneFile(editor.scene, editor.history, editor.camera, choice.path);
        break;
    case DialogRequest::SaveScene:
        saveSceneFile(editor.scene, editor.history, editor.camera, choice.path);
        break;
    case DialogRequest::SaveImage:
        // The picture is taken from the next frame's scene, before the GUI is drawn over it.
        requestSceneImage(choice.path);
        break;
    default:
        break;
    }
}
