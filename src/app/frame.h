#pragma once

#include "scene/scene.h"
#include "scene/view.h"

struct Editor;
struct GLFWwindow;
class ShaderProgram;

// Draws every object of scene with prog through camera at the given aspect, textured
// objects with their texture, through the scene renderer (gl/scene_renderer): objects
// sharing a mesh and texture in one instanced draw, grouped to change state seldom, and
// objects whose mesh's box lies outside the view left out. A textured object is drawn
// white under its texture; its own colour stays in the object for when the texture is
// removed (or its file is missing). An object whose mesh is not loaded is drawn as its
// marker (scene/view: placeholderMatrix, placeholderColor) with the built-in cube.
void drawScene(ShaderProgram& prog, float aspect, const Scene& scene, const Camera& camera);

// The GUI inside an already started Dear ImGui frame: the files queued to open, the
// control panel, the file dialog serving what the panel requested, then the question
// waiting for the user, if any.
void buildGui(Editor& editor);

// One frame, drawn when the frame loop has one due (see runLoopPass): input, scene, a
// requested image of the scene, the running load's share of this frame, GUI, swap, then
// the release of what nothing holds any more and the recovery file's upkeep. Nothing is
// drawn or swapped while the framebuffer has no area (the window is minimised). While a
// file is being read, it then waits for input, the end of the read or the end of a 1/15 s
// frame, whichever comes first. True when a frame was drawn.
bool runFrame(GLFWwindow* window, ShaderProgram& prog, Editor& editor);

// The pass without its buffer swap, which belongs to the window system; false when the
// framebuffer has no area and nothing was drawn.
bool renderFrame(GLFWwindow* window, ShaderProgram& prog, Editor& editor);
