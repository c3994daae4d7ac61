#pragma once

#include <glm/glm.hpp>

#include "app/scene.h"

struct GLFWwindow;
class ShaderProgram;

// The fixed camera: eye at (0, 0, 10) looking at the origin with y up, and a constant
// aspect of 4:3 whatever the window's shape (the scene stretches with the window).
glm::mat4 viewProjection(float fov_degrees);

// Scale, turn about z then y then x, translate; then the whole-scene orbit about the
// world origin.
glm::mat4 modelMatrix(const SceneObject& object, const glm::vec3& scene_rotation);

// Draws every object of the object table with prog, textured objects with their
// texture on the unit of their table index. Forces the colour of textured objects to
// white in the table, as the control panel then shows.
void drawScene(ShaderProgram& prog);

// One pass of the frame loop: input, scene, control panel, swap; while a file is being
// read, then waits for input or the end of a 1/30 s frame, whichever comes first.
void runFrame(GLFWwindow* window, ShaderProgram& prog);

// The pass without its buffer swap, which belongs to the window system.
void renderFrame(GLFWwindow* window, ShaderProgram& prog);
