#pragma once

// Scene files and file arguments applied to the scene and its camera. GUI thread only:
// loading a mesh or a texture needs the GL context.

#include <string>
#include <vector>

#include "app/command_line.h"
#include "formats/scene_file.h"
#include "scene/scene.h"
#include "scene/view.h"

// The scene as a document for a file in sceneFolder (absolute, resolved). Objects whose
// mesh has no known source cannot be referenced; their names go to leftOut.
SceneDocument currentSceneDocument(const Scene& scene, const Camera& camera, const std::string& scene_folder,
                                   std::vector<std::string>& left_out);

// Writes the scene to path atomically; says in a message whether it worked and why not.
void saveSceneFile(const Scene& scene, const Camera& camera, const std::string& path);

// Reads and checks the whole file first: a refused file leaves the scene as it was and
// gets one message. Otherwise the scene is replaced by the file's, loading each mesh and
// texture (or reusing one loaded from the same file). A file that cannot be loaded is
// named in a message and kept by its reference: its objects stay, shown as markers when
// their mesh is missing and in their colour when their texture is, and are saved as they
// were opened. A last message says how many objects the scene holds.
void openSceneFile(Scene& scene, Camera& camera, const std::string& path);

// Start-up arguments or dropped files, in order: each problem becomes a message, a scene
// replaces the scene, a mesh adds an object, a texture textures the object that the mesh
// before it added (when that mesh could be added).
void openFileArguments(Scene& scene, Camera& camera, const FileArguments& arguments);
