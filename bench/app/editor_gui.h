#pragma once

struct GLFWwindow;

// Dear ImGui and its GLFW and OpenGL back ends set up on window as the editor sets them up,
// so a benchmark's frames cost what the editor's do; no settings file is read or written.
void initGuiAsTheEditorDoes(GLFWwindow* window);
