#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <glad/gl.h>
#include <glm/glm.hpp>

#include "gl/overlay_vertex.h"
#include "gl/shader_program.h"

// Draws flat-coloured triangles over the scene: the transform handle, and the axis
// indicator in a corner. One vertex buffer, refilled with each draw. GUI thread only,
// with the context current.
class OverlayDrawer {
public:
    // Builds the program from the two shader files (resource/overlay.vert and .frag);
    // valid() says whether that worked, failure() why not.
    OverlayDrawer(const std::string& vs_path, const std::string& fs_path);
    OverlayDrawer(const OverlayDrawer&) = delete;
    OverlayDrawer& operator=(const OverlayDrawer&) = delete;

    bool valid() const { return program_.valid(); }
    const std::string& failure() const { return program_.failure(); }

    // Over everything drawn so far, through matrix: the depth buffer is cleared first and
    // the triangles drawn with the depth test, so they hide each other and nothing of the
    // scene hides them, blended by their opacity.
    void drawOverScene(const std::vector<OverlayVertex>& triangles, const glm::mat4& matrix);

    // In a square of the framebuffer size pixels across whose bottom-left corner is at
    // (x, y) (framebuffer pixels, from the bottom left as the GL counts them): triangles
    // within [-1, 1] in x and y, z towards the eye. Clears the depth of that square only.
    void drawInCorner(const std::vector<OverlayVertex>& triangles, int x, int y, int size);

    // Both draws leave the depth test and blending off, no vertex array bound and the
    // viewport as they found it.

    void release();

private:
    void drawTriangles(const std::vector<OverlayVertex>& triangles, const glm::mat4& matrix);

    ShaderProgram program_;
    GLuint vertexArray_ = 0;
    GLuint buffer_ = 0;
};
