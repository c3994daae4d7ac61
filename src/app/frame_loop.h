#pragma once

struct Editor;
struct GLFWwindow;
class ShaderProgram;

// One pass of the frame loop. When the editor's redraw policy has a frame due, draws it
// (runFrame) and shows its number on the window; otherwise tells whoever drives the editor
// that it is idle and waits for an event or the policy's next timer, so an unchanged
// window costs no processor time.
void runLoopPass(GLFWwindow* window, ShaderProgram& prog, Editor& editor);

// Tells the editor's redraw policy what changed since the last pass outside the window's
// events: a message posted. Called by each pass; for tests.
void noticeOutsideChanges(Editor& editor);
