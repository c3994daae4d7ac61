/*
 * Builds GL programs from shader source files and hands out cached handles on their uniforms. Each
 * path constructor passes its stages to buildProgram, which reads, compiles and links them in turn
 * and returns a ShaderBuild; the object then takes over the program's name or the failure text.
 * Indexing by uniform name makes the program current and looks the location up in the GL only the
 * first time. The GL's context must be current for building as well as for use.
 */
#include "gl/shader_program.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace {

struct StageSource {
    GLenum type;
    std::string path;
};

// Id 0 is what marks a failure, since the GL never gives that name to a shader or program.
ShaderBuild failedWith(std::string failure) { return ShaderBuild{0, std::move(failure)}; }

const char* stagePrefix(GLenum type) {
    switch (type) {
    case GL_VERTEX_SHADER:
        return "VS:";
    case GL_GEOMETRY_SHADER:
        return "GS:";
    case GL_FRAGMENT_SHADER:
        return "FS:";
    case GL_COMPUTE_SHADER:
        return "CS:";
    default:
        return "";
    }
}

void deleteShaders(const std::vector<GLuint>& shaders) {
    for (GLuint shader : shaders) glDeleteShader(shader);
}

// The whole text of the file at path; nothing when it cannot be opened.
std::optional<std::string> readSource(const std::string& path) {
    std::ifstream file(path);
    if (!file.good()) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The buffer is one byte longer than the log and filled with zeros, so it ends the string even
// when the GL reports no log and nothing is written.
std::string shaderLog(GLuint shader) {
    GLint log_length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &log_length);
    std::vector<char> err_str(static_cast<size_t>(log_length) + 1, '\0');
    if (log_length > 0) glGetShaderInfoLog(shader, log_length, nullptr, err_str.data());
    return err_str.data();
}

// Compiles one stage; a failed one is deleted again and its log kept behind the stage's
// prefix.
ShaderBuild compileShader(GLenum type, const std::string& source) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    // The length is passed explicitly, so the GL does not look for a terminating zero to find the
    // end of the text.
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);

    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return ShaderBuild{shader, ""};
    // The log belongs to the shader object, so it has to be copied out before the delete.
    const std::string log = shaderLog(shader);
    glDeleteShader(shader);
    return failedWith(stagePrefix(type) + log);
}

// A program that does not link is useless to every draw after it, so it is refused
// here instead of being handed out as a valid program.
ShaderBuild checkLinked(GLuint program) {
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE) return ShaderBuild{program, ""};
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> err_str(static_cast<size_t>(length) + 1, '\0');
    if (length > 0) glGetProgramInfoLog(program, length, nullptr, err_str.data());
    glDeleteProgram(program);
    return failedWith(std::string("LINK:") + err_str.data());
}

// Reads every source before compiling anything and compiles every stage before a
// program object exists, so a failure at any step leaves no GL object behind.
ShaderBuild buildProgram(const std::vector<StageSource>& stages) {
    std::vector<std::string> sources;
    for (const StageSource& stage : stages) {
        std::optional<std::string> source = readSource(stage.path);
        if (!source) return failedWith(stage.path + " not found!");
        sources.push_back(std::move(*source));
    }

    std::vector<GLuint> shaders;
    for (size_t i = 0; i < stages.size(); ++i) {
        const ShaderBuild shader = compileShader(stages[i].type, sources[i]);
        if (shader.id == 0) {
            // Only the earlier stages are in the list; compileShader has already deleted the one
            // that failed.
            deleteShaders(shaders);
            return shader;
        }
        shaders.push_back(shader.id);
    }

    GLuint program = glCreateProgram();
    for (GLuint shader : shaders) glAttachShader(program, shader);
    glLinkProgram(program);
    // An attached shader is only marked for deletion here and lives until its program goes. So the
    // shaders need no further care, whether checkLinked deletes the program or release() does so
    // later.
    deleteShaders(shaders);
    return checkLinked(program);
}

} // namespace

// Takes a program that already exists; nothing is checked, and failure() stays empty.
ShaderProgram::ShaderProgram(GLuint program_id) : id(program_id) {}

// The path constructors all end here, so a failed build still gives a complete object, with id 0
// and the text in failure_.
ShaderProgram::ShaderProgram(ShaderBuild build) : id(build.id), failure_(std::move(build.failure)) {}

ShaderProgram::ShaderProgram(const std::string& cs_path)
    : ShaderProgram(buildProgram({{GL_COMPUTE_SHADER, cs_path}})) {}

ShaderProgram::ShaderProgram(const std::string& vs_path, const std::string& fs_path)
    : ShaderProgram(buildProgram({{GL_VERTEX_SHADER, vs_path}, {GL_FRAGMENT_SHADER, fs_path}})) {}

ShaderProgram::ShaderProgram(const std::string& vs_path, const std::string& gs_path, const std::string& fs_path)
    : ShaderProgram(
          buildProgram({{GL_VERTEX_SHADER, vs_path}, {GL_GEOMETRY_SHADER, gs_path}, {GL_FRAGMENT_SHADER, fs_path}})) {}

void ShaderProgram::use() const { glUseProgram(id); }

// The program is made current even when the handle is cached. The returned reference stays good
// while more names are added, because a std::map does not move its elements. A name the program
// lacks is cached too, with location -1, and the GL silently ignores uploads to that.
UniformVariable& ShaderProgram::operator[](const std::string& name) {
    use();
    auto found = uniforms.find(name);
    if (found != uniforms.end()) return found->second;
    UniformVariable& handle = uniforms[name];
    // This is the handle's own copy assignment, not one of its uploading overloads, so no uniform
    // is written.
    handle = UniformVariable(id, glGetUniformLocation(id, name.c_str()));
    return handle;
}

// With id back at 0, valid() turns false and a second call does nothing, as the GL ignores
// deleting program 0.
void ShaderProgram::release() {
    glDeleteProgram(id);
    id = 0;
}
