/*
 * Draws the grid as one blended four-vertex strip, with no vertex buffers, passing placement and
 * colours to the shader as uniforms.
 */
#include "gl/ground_grid.h"

GroundGrid::GroundGrid(const std::string& vs_path, const std::string& fs_path) : program_(vs_path, fs_path) {
    if (program_.valid()) glCreateVertexArrays(1, &emptyVertexArray_);
}

void GroundGrid::draw(const glm::mat4& matrix, const glm::vec3& centre, float spacing, float extent) {
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values.
    if (!valid() || !(spacing > 0.0f) || !(extent > 0.0f)) return;
    program_["matrix"] = matrix;
    program_["centre"] = centre;
    program_["spacing"] = spacing;
    program_["extent"] = extent;
    program_["line_colour"] = kLineColour;
    program_["x_axis_colour"] = kXAxisColour;
    program_["z_axis_colour"] = kZAxisColour;
    program_.use();
    const GLboolean depth_test = glIsEnabled(GL_DEPTH_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // No attributes are read, yet a core profile context still requires a bound vertex array to
    // draw.
    glBindVertexArray(emptyVertexArray_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    if (!depth_test) glDisable(GL_DEPTH_TEST);
}

void GroundGrid::release() {
    if (emptyVertexArray_ != 0) glDeleteVertexArrays(1, &emptyVertexArray_);
    emptyVertexArray_ = 0;
    program_.release();
}
