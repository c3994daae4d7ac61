/*
 * Sends values to GL uniforms, the C++ type of the assigned value choosing the glUniform call;
 * each operator returns that value, so a = b = 1.0f sets both uniforms.
 */
#include "gl/uniform_variable.h"

#include <glm/gtc/type_ptr.hpp>

UniformVariable::UniformVariable(GLuint program_id, GLint uniform_location)
    : program(program_id), location(uniform_location) {}

float UniformVariable::operator=(float value) {
    // glUniform calls act on the current program, so this comes first, and the program stays
    // current afterwards.
    glUseProgram(program);
    glUniform1f(location, value);
    return value;
}

GLuint UniformVariable::operator=(GLuint value) {
    glUseProgram(program);
    glUniform1ui(location, value);
    return value;
}

// Sampler uniforms need this overload: GL rejects glUniform1ui on them, so an unsigned texture
// unit must be cast.
GLint UniformVariable::operator=(GLint value) {
    glUseProgram(program);
    glUniform1i(location, value);
    return value;
}

glm::uvec2 UniformVariable::operator=(const glm::uvec2& value) {
    glUseProgram(program);
    glUniform2uiv(location, 1, glm::value_ptr(value));
    return value;
}

glm::vec2 UniformVariable::operator=(const glm::vec2& value) {
    glUseProgram(program);
    glUniform2fv(location, 1, glm::value_ptr(value));
    return value;
}

glm::vec3 UniformVariable::operator=(const glm::vec3& value) {
    glUseProgram(program);
    glUniform3fv(location, 1, glm::value_ptr(value));
    return value;
}

glm::vec4 UniformVariable::operator=(const glm::vec4& value) {
    glUseProgram(program);
    glUniform4fv(location, 1, glm::value_ptr(value));
    return value;
}

glm::mat4 UniformVariable::operator=(const glm::mat4& value) {
    glUseProgram(program);
    // GL_FALSE, no transpose: glm stores matrices column by column, as GL expects.
    glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(value));
    return value;
}
