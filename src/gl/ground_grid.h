#pragma once

#include <string>

#include <glad/gl.h>
#include <glm/glm.hpp>

#include "gl/shader_program.h"

// The grid on the ground plane (y = 0 of the scene): lines every spacing units and a
// stronger one every ten, the x axis red and the z axis blue, fading out towards extent
// from centre. Drawn after the objects with the depth test and without writing depth,
// so objects hide it and it hides nothing. GUI thread only, with the context current.
class GroundGrid {
public:
    static constexpr glm::vec3 kLineColour = glm::vec3(0.78f, 0.80f, 0.82f);
    static constexpr glm::vec3 kXAxisColour = glm::vec3(0.92f, 0.20f, 0.22f);
    static constexpr glm::vec3 kZAxisColour = glm::vec3(0.20f, 0.42f, 0.98f);

    // Builds the program from resource/grid.vert and .frag; valid() says whether that
    // worked, failure() why not.
    GroundGrid(const std::string& vs_path, const std::string& fs_path);
    GroundGrid(const GroundGrid&) = delete;
    GroundGrid& operator=(const GroundGrid&) = delete;

    bool valid() const { return program_.valid(); }
    const std::string& failure() const { return program_.failure(); }

    // matrix is the view projection times the whole-scene orbit, as objects are drawn.
    // Leaves the depth test on as the scene had it, depth writes on, blending off and no
    // vertex array bound.
    void draw(const glm::mat4& matrix, const glm::vec3& centre, float spacing, float extent);

    void release();

private:
    ShaderProgram program_;
    GLuint emptyVertexArray_ = 0;
};
