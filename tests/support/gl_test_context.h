#pragma once

#include <string>
#include <vector>

#include <glad/gl.h>

#include "temp_file.h"

struct GLFWwindow;

// A hidden 1000x800 window with a current OpenGL 4.5 core context, glad loaded and
// hooked exactly as the editor does it. Made on first use, shared by all tests of the
// process.
GLFWwindow* sharedGlWindow();

// Records the name of every GL call made while it lives, through glad's pre-call
// hook; on destruction the editor's own hooks are back in place.
class GlCallRecorder {
public:
    GlCallRecorder();
    ~GlCallRecorder();
    GlCallRecorder(const GlCallRecorder&) = delete;
    GlCallRecorder& operator=(const GlCallRecorder&) = delete;

    const std::vector<std::string>& calls() const;
    int count(const std::string& name) const;
    void clear();
};

// The whole contents of a GL buffer object, read back as values of type T.
template <typename T>
std::vector<T> readBuffer(GLuint buffer) {
    GLint size = 0;
    glGetNamedBufferParameteriv(buffer, GL_BUFFER_SIZE, &size);
    std::vector<T> values(static_cast<std::size_t>(size) / sizeof(T));
    if (size > 0) glGetNamedBufferSubData(buffer, 0, size, values.data());
    return values;
}
