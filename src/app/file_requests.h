#pragma once

#include <optional>
#include <string>

#include "app/load_runner.h"
#include "scene/history.h"
#include "scene/scene.h"

class FileDialog;

// The control panel's requests that need a file: loading a mesh or a texture, opening or
// saving a scene, saving an image. The panel records them here; the frame then shows the
// file dialog while one is pending (each request's own extension offered first: ".obj"
// for meshes, ".png" for textures and images, ".json" for scenes). Loads are served here
// when the user closes the dialog with Ok: a mesh or texture read from that very file
// (same canonical path, size and modification time; a built-in shape or the default
// texture when it is their own file) is reused; otherwise the file is read by the load
// runner, and the GL upload and the change to the scene wait for later frames, once the
// data are ready. A file that cannot be used is reported as a message and changes
// nothing; dismissing the dialog changes nothing either. The scene and image files are
// handed back to the caller, who may have questions to ask before writing or replacing
// anything.
class FileRequests {
public:
    bool loadMeshRequested = false;
    bool loadTextureRequested = false;
    ObjectId textureTarget = kNoObject; // the object to texture
    bool openSceneRequested = false;
    bool saveSceneRequested = false;
    std::string proposedSceneName = "scene.json"; // what the dialog offers to save the scene as
    bool saveImageRequested = false;
    bool exportGltfRequested = false;

    // Asks for a texture for the object of this identity. A choice made after the object
    // has gone textures nothing.
    void requestTexture(ObjectId object);

    // True while a request waits, the dialog is open or a load runs; the panel's buttons
    // that open the dialog wait until then, so one opening serves one request.
    bool pending(const LoadRunner& loads) const;

    // The requests the one dialog serves, in the order they are served when several wait.
    enum class DialogRequest { None, Texture, Mesh, OpenScene, SaveScene, SaveImage, ExportGltf };

    // The dialog closed on a request for a scene or image file: which, whether with Ok,
    // and the file it names then.
    struct FileChoice {
        DialogRequest request = DialogRequest::None;
        bool ok = false;
        std::string path;
    };

    // Runs inside the GUI frame, once per frame, after the panel: shows the dialog for
    // the first pending request, unless a load runs, and serves a load when the dialog
    // closes. For the other requests, returns the choice on the frame the dialog closes.
    std::optional<FileChoice> showDialog(Scene& scene, History& history, LoadRunner& loads);

    // Forgets every request waiting for the dialog; what the dialog shows for one of them
    // is let go without being served.
    void dropRequests();

private:
    DialogRequest pendingRequest() const;
    std::optional<FileChoice> serveRequest(DialogRequest request, const FileDialog& dialog, Scene& scene,
                                           History& history, LoadRunner& loads);
    // The request the dialog was last opened for; None while it is closed.
    DialogRequest shownFor_ = DialogRequest::None;
};
