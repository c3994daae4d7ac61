#pragma once

#include <glm/glm.hpp>

#include "scene/scene.h"

struct GLFWwindow;
class ShaderProgram;

// Scale, turn about z then y then x, translate; then the whole-scene orbit about pivot
// (the point the camera looks at; the world origin until "Fit view" moves it).
glm::mat4 modelMatrix(const SceneObject& object, const glm::vec3& scene_rotation,
                      const glm::vec3& pivot = glm::vec3(0.0f));

// Draws every object of the object table with prog through the camera of app/view.h at
// the given aspect, textured objects with their texture on the unit of their table
// index. A textured object is drawn white under its texture; its own colour stays in the
// table for when the texture is removed.
void drawScene(ShaderProgram& prog, float aspect);

// One pass of the frame loop: input, scene, a requested image of the scene, control
// panel, swap. Nothing is drawn or swapped while the framebuffer has no area (the window
// is minimised). While a file is being read, it then waits for input, the end of the
// read or the end of a 1/15 s frame, whichever comes first.
void runFrame(GLFWwindow* window, ShaderProgram& prog);

// The pass without its buffer swap, which belongs to the window system; false when the
// framebuffer has no area and nothing was drawn.
bool renderFrame(GLFWwindow* window, ShaderProgram& prog);

// The framebuffer's aspect as of the last frame drawn, for actions of the panel.
float currentAspect();
