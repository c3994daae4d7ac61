#include "gl/shader_program.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

struct StageSource {
    GLenum type;
    std::string path;
};

const char* stagePrefix(GLenum type) {
    switch (type) {
    case GL_VERTEX_SHADER: return "VS:";
    case GL_GEOMETRY_SHADER: return "GS:";
    case GL_FRAGMENT_SHADER: return "FS:";
    case GL_COMPUTE_SHADER: return "CS:";
    default: return "";
    }
}

void deleteShaders(const std::vector<GLuint>& shaders) {
    for (GLuint shader : shaders) glDeleteShader(shader);
}

// A program that does not link is useless to every draw after it, so it is refused
// here instead of being handed out as a valid program.
void checkLinked(GLuint program) {
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE) return;
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> err_str(static_cast<size_t>(length) + 1, '\0');
    if (length > 0) glGetProgramInfoLog(program, length, nullptr, err_str.data());
    glDeleteProgram(program);
    throw std::runtime_error(std::string("LINK:") + err_str.data());
}

// Reads every source before compiling anything and compiles every stage before a
// program object exists, so a failure at any step leaves no GL object behind.
GLuint linkStages(const std::vector<StageSource>& stages) {
    std::vector<std::string> sources;
    for (const StageSource& stage : stages) sources.push_back(readFile(stage.path));

    std::vector<GLuint> shaders;
    for (size_t i = 0; i < stages.size(); ++i) {
        try {
            shaders.push_back(compileShader(stages[i].type, sources[i]));
        } catch (...) {
            deleteShaders(shaders);
            throw;
        }
    }

    GLuint program = glCreateProgram();
    for (GLuint shader : shaders) glAttachShader(program, shader);
    glLinkProgram(program);
    deleteShaders(shaders);
    checkLinked(program);
    return program;
}

void writeToStandardError(const std::string& text) { std::cerr << text; }

ShaderFailureReporter failureReporter = writeToStandardError;

GLuint buildProgram(const std::vector<StageSource>& stages) {
    try {
        return linkStages(stages);
    } catch (const std::exception& e) {
        failureReporter(e.what());
        return 0;
    }
}

} // namespace

void setShaderFailureReporter(ShaderFailureReporter reporter) {
    failureReporter = reporter != nullptr ? reporter : writeToStandardError;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    if (!file.good()) throw std::runtime_error(path + " not found!");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

GLuint compileShader(GLenum type, const std::string& source) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);

    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return shader;

    const char* shader_type = stagePrefix(type);
    GLint log_length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &log_length);
    std::vector<char> err_str(static_cast<size_t>(log_length) + 1, '\0');
    if (log_length > 0) glGetShaderInfoLog(shader, log_length, nullptr, err_str.data());
    glDeleteShader(shader);
    throw std::runtime_error(std::string(shader_type) + err_str.data());
}

ShaderProgram::ShaderProgram(GLuint program_id) : id(program_id) {}

ShaderProgram::ShaderProgram(const std::string& cs_path)
    : ShaderProgram(buildProgram({{GL_COMPUTE_SHADER, cs_path}})) {}

ShaderProgram::ShaderProgram(const std::string& vs_path, const std::string& fs_path)
    : ShaderProgram(buildProgram({{GL_VERTEX_SHADER, vs_path}, {GL_FRAGMENT_SHADER, fs_path}})) {}

ShaderProgram::ShaderProgram(const std::string& vs_path, const std::string& gs_path,
                             const std::string& fs_path)
    : ShaderProgram(buildProgram({{GL_VERTEX_SHADER, vs_path},
                                  {GL_GEOMETRY_SHADER, gs_path},
                                  {GL_FRAGMENT_SHADER, fs_path}})) {}

void ShaderProgram::use() const { glUseProgram(id); }

UniformVariable& ShaderProgram::operator[](const std::string& name) {
    use();
    auto found = uniforms.find(name);
    if (found != uniforms.end()) return found->second;
    UniformVariable& handle = uniforms[name];
    handle = UniformVariable(id, glGetUniformLocation(id, name.c_str()));
    return handle;
}

void ShaderProgram::release() {
    glDeleteProgram(id);
    id = 0;
}
