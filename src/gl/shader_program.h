#pragma once

#include <map>
#include <string>

#include <glad/gl.h>

#include "gl/uniform_variable.h"

// Reads a whole text file; throws std::runtime_error("<path> not found!") when it
// cannot be opened.
std::string readFile(const std::string& path);

// Compiles one stage; throws std::runtime_error with the stage prefix ("VS:", "GS:",
// "FS:", "CS:") followed by the GL info log when the compile fails.
GLuint compileShader(GLenum type, const std::string& source);

// Where the text of a failed build goes: written as it is to standard error unless the
// program installs a reporter of its own (the editor also shows it in its window).
using ShaderFailureReporter = void (*)(const std::string& text);
void setShaderFailureReporter(ShaderFailureReporter reporter);

// A GL program with a cache from uniform name to handle. Building never throws: a
// failure is written to std::cerr and leaves id 0, so valid() tells the caller.
class ShaderProgram {
public:
    explicit ShaderProgram(GLuint program_id);
    explicit ShaderProgram(const std::string& cs_path);
    ShaderProgram(const std::string& vs_path, const std::string& fs_path);
    ShaderProgram(const std::string& vs_path, const std::string& gs_path, const std::string& fs_path);

    // Copies would share the GL program and cache stale handles; the editor builds one
    // program in place.
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    void use() const;
    UniformVariable& operator[](const std::string& name);
    bool valid() const { return id != 0; }
    void release();

    std::map<std::string, UniformVariable> uniforms;
    GLuint id = 0;
};
