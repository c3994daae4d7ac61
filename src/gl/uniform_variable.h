#pragma once

#include <glad/gl.h>
#include <glm/glm.hpp>

// A handle on one uniform of one GL program. Assigning a value uploads it; the handle
// itself never changes. Values are not cached: every assignment makes the program
// current and issues the upload, so what the GL holds is always the last value set.
class UniformVariable {
public:
    UniformVariable() = default;
    UniformVariable(GLuint program, GLint location);

    bool valid() const { return location != -1; }

    float operator=(float value);
    GLuint operator=(GLuint value);
    GLint operator=(GLint value);
    glm::uvec2 operator=(const glm::uvec2& value);
    glm::vec2 operator=(const glm::vec2& value);
    glm::vec3 operator=(const glm::vec3& value);
    glm::vec4 operator=(const glm::vec4& value);
    glm::mat4 operator=(const glm::mat4& value);

    GLuint program = 0;
    GLint location = 0;
};
