#pragma once

#include <map>
#include <string>

#include <glad/gl.h>

#include "gl/uniform_variable.h"

// A GL object made (id not 0), or why not, in the words ShaderProgram::failure() gives.
struct ShaderBuild {
    GLuint id = 0;
    std::string failure;
};

// A GL program with a cache from uniform name to handle. Building never throws and says
// nothing: a failure leaves id 0, so valid() is false, and failure() holds its text for
// the caller to show: "<path> not found!" for a source that cannot be read, else the
// failed step's prefix ("VS:", "GS:", "FS:", "CS:" or "LINK:") followed by the GL's log.
class ShaderProgram {
public:
    explicit ShaderProgram(GLuint program_id);
    explicit ShaderProgram(ShaderBuild build);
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
    // Why the build failed; empty for a valid program.
    const std::string& failure() const { return failure_; }
    void release();

    std::map<std::string, UniformVariable> uniforms;
    GLuint id = 0;

private:
    std::string failure_;
};
