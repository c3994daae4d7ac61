#pragma once

#include "app/load_runner.h"
#include "scene/scene.h"
#include "scene/view.h"

class FileDialog;

// The control panel's requests that need a file: loading a mesh or a texture, opening or
// saving a scene, saving an image. The panel records them here; the frame then shows the
// file dialog while one is pending (each request's own extension offered first: ".obj"
// for meshes, ".png" for textures and images, ".json" for scenes) and, when the user
// closes it with Ok, serves the request. A mesh or texture read from that very file (same
// canonical path, size and modification time; a built-in shape or the default texture
// when it is their own file) is reused; otherwise the file is read by the load runner, and
// the GL upload and the change to the scene wait for later frames, once the data are
// ready. A file that cannot be used is reported as a message and changes nothing;
// dismissing the dialog changes nothing either.
class FileRequests {
public:
    bool loadMeshRequested = false;
    bool loadTextureRequested = false;
    ObjectId textureTarget = kNoObject; // the object to texture
    bool openSceneRequested = false;
    bool saveSceneRequested = false;
    bool saveImageRequested = false;

    // Asks for a texture for the object of this identity. A choice made after the object
    // has gone textures nothing.
    void requestTexture(ObjectId object);

    // True while a request waits, the dialog is open or a load runs; the panel's buttons
    // that open the dialog wait until then, so one opening serves one request.
    bool pending(const LoadRunner& loads) const;

    // Runs inside the GUI frame, once per frame, after the panel: shows the dialog for
    // the first pending request, unless a load runs, and serves it when the dialog closes.
    void showDialog(Scene& scene, Camera& camera, LoadRunner& loads);

    // The requests the one dialog serves, in the order they are served when several wait.
    enum class DialogRequest { None, Texture, Mesh, OpenScene, SaveScene, SaveImage };

private:
    DialogRequest pendingRequest() const;
    void serveRequest(DialogRequest request, const FileDialog& dialog, Scene& scene, Camera& camera, LoadRunner& loads);
};
