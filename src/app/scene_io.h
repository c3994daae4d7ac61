#pragma once

// Scene files and file arguments applied to the scene and its camera. GUI thread only:
// loading a mesh or a texture needs the GL context.

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/scene_opening.h"
#include "formats/recovery_file.h"
#include "formats/scene_file.h"
#include "scene/history.h"
#include "scene/scene.h"
#include "scene/view.h"

// The scene as a document for a file in sceneFolder (absolute, resolved). Objects whose
// mesh has no known source cannot be referenced; their names go to leftOut.
SceneDocument currentSceneDocument(const Scene& scene, const Camera& camera, const std::string& scene_folder,
                                   std::vector<std::string>& left_out);

// The path a scene file is known by as the scene's own file: absolute, with "." and ".."
// taken out but links kept, so a save goes where the user pointed.
std::string sceneFilePath(const std::string& path);

// Writes the scene to path atomically, once its text has been read back as a scene file
// (so what is saved opens again); says in a message whether it worked and why not.
// Saved, path becomes the scene's file, holding the scene as it now is. True when saved.
bool saveSceneFile(const Scene& scene, History& history, const Camera& camera, const std::string& path);

// Reads and checks the whole file first: a refused file leaves the scene as it was and
// gets one message. Otherwise the scene is replaced by the file's, loading each mesh and
// texture (or reusing one loaded from the same file). A file that cannot be loaded is
// named in a message and kept by its reference: its objects stay, shown as markers when
// their mesh is missing and in their colour when their texture is, and are saved as they
// were opened. A last message says how many objects the scene holds. The opening is one
// step of the history, whose undo brings the scene before back; the file becomes the
// scene's own. True when the file was opened.
bool openSceneFile(Scene& scene, History& history, Camera& camera, const std::string& path);

// The last step of an opening, once each of its files has its record: the scene replaced
// by the document's, as openSceneFile describes, from the file at path.
void finishSceneOpening(Scene& scene, History& history, Camera& camera, const SceneOpening& opening,
                        const std::string& path);

// The scene replaced by the one a recovery file kept, as one step of the history: the
// scene belongs to the file it belonged to then, and differs from it.
void recoverScene(Scene& scene, History& history, Camera& camera, const RecoveryRecord& record);

// The text of a recovery file for the scene as it is now.
std::string recoveryText(const Scene& scene, const History& history, const Camera& camera);

// One start-up argument or dropped file: a scene replaces the scene, a mesh adds an
// object (whose identity last_added then holds), a texture textures last_added (when that
// mesh could be added). Each change is a step of the history.
void openFileArgument(Scene& scene, History& history, Camera& camera, const FileArgument& file, ObjectId& last_added);

// openFileArgument on each file in order, after each problem became a message.
void openFileArguments(Scene& scene, History& history, Camera& camera, const FileArguments& arguments);
