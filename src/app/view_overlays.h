#pragma once

struct Editor;

// What the view draws over the scene's objects, after them: the ground grid, the outline
// of the selected object, its transform handle and the axis indicator in the lower left
// corner (the panel's first place leaves it free), each as the editor's view state asks (app/view_editing). Drawn into a
// framebuffer of width x height pixels. The GL objects are made on first use; one whose
// shaders cannot be built is said once and left out, the objects still drawn. GUI thread
// only, with the context current.
void drawViewOverlays(const Editor& editor, int width, int height);

// The side of the axis indicator's square and its distance from the window's corner, in
// framebuffer pixels: small enough to stay clear of the panel's first place, 60 pixels
// from the window's left.
inline constexpr int kAxisIndicatorPixels = 48;
inline constexpr int kAxisIndicatorMargin = 6;
