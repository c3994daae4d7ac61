/*
 * Checks how a ShaderProgram is built from two source files and how it hands out uniform handles,
 * with the real GL answering. The build cases write shader text to temporary files, construct the
 * program and compare failure(), valid() and id with the expected outcome. A GlCallRecorder
 * created beforehand tells which GL calls were made on the way, so a case can also prove that a
 * step was never reached. The later cases turn to operator[], its cache of handles, and what
 * release() leaves behind.
 */
#include <gtest/gtest.h>

#include "gl_test_context.h"
#include "gl/shader_program.h"

namespace {

// Both matrices feed gl_Position, so the linker keeps them as active uniforms and a lookup of
// model finds a location.
const char* const kVertexSource = R"(#version 450 core
layout(location = 0) in vec3 position;
uniform mat4 vp;
uniform mat4 model;
void main() { gl_Position = vp * model * vec4(position, 1.0); }
)";

const char* const kFragmentSource = R"(#version 450 core
uniform vec3 object_color;
out vec4 color;
void main() { color = vec4(object_color, 1.0); }
)";

class ShaderProgramTest : public ::testing::Test {
protected:
    // The test bodies call GL functions directly, so the context has to be there before they
    // start.
    void SetUp() override { sharedGlWindow(); }

    std::string vertexFile() { return writeTempFile("ok.vert", kVertexSource); }
    std::string fragmentFile() { return writeTempFile("ok.frag", kFragmentSource); }
};

TEST_F(ShaderProgramTest, BuildsAProgramFromTwoFiles) {
    ShaderProgram prog(vertexFile(), fragmentFile());
    EXPECT_TRUE(prog.valid());
    EXPECT_EQ("", prog.failure());
    EXPECT_EQ(GL_TRUE, glIsProgram(prog.id));
}

TEST_F(ShaderProgramTest, MissingVertexFileStopsBeforeAnythingElse) {
    const std::string missing = "/nonexistent/dir/shader.vert";
    GlCallRecorder recorder;
    testing::internal::CaptureStderr();
    // The fragment path is missing too: only the first failure may be reported.
    ShaderProgram prog(missing, "/nonexistent/other.frag");
    // Googletest allows one stderr capture at a time, so it is ended here, right after the
    // constructor.
    EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "the caller reports it";
    EXPECT_EQ(missing + " not found!", prog.failure());
    EXPECT_FALSE(prog.valid());
    EXPECT_EQ(0u, prog.id);
    // The recorder was created before the program, so an empty list covers the whole constructor.
    EXPECT_TRUE(recorder.calls().empty()) << "no GL object may be made";
}

TEST_F(ShaderProgramTest, MissingFragmentFileIsReportedWithItsPath) {
    const std::string missing = "/nonexistent/shader.frag";
    testing::internal::CaptureStderr();
    ShaderProgram prog(vertexFile(), missing);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(missing + " not found!", prog.failure());
    EXPECT_FALSE(prog.valid());
}

TEST_F(ShaderProgramTest, FragmentCompileErrorIsPrefixedAndMakesNoProgram) {
    // The undeclared identifier breaks the fragment stage alone; the vertex stage compiles first,
    // which is why two shader objects need deleting below.
    const std::string broken = writeTempFile("broken.frag", "#version 450 core\nvoid main() { nonsense; }\n");
    GlCallRecorder recorder;
    testing::internal::CaptureStderr();
    ShaderProgram prog(vertexFile(), broken);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    const std::string message = prog.failure();
    // rfind with position 0 can match only at the start, so this is a "starts with" test: "FS: x"
    // gives 0, while "VS: FS:" gives npos.
    EXPECT_EQ(0u, message.rfind("FS:", 0)) << message;
    EXPECT_GT(message.size(), 3u) << "the GL's log follows the prefix";
    EXPECT_EQ(0u, prog.id);
    // Both stages are compiled before a program object is asked for, so a compile error leaves
    // none to delete.
    EXPECT_EQ(0, recorder.count("glCreateProgram"));
    EXPECT_EQ(2, recorder.count("glDeleteShader")) << "both stage objects are cleaned up";
}

TEST_F(ShaderProgramTest, VertexCompileErrorStopsBeforeTheFragmentStage) {
    const std::string broken = writeTempFile("broken.vert", "#version 450 core\nvoid main() { oops }\n");
    GlCallRecorder recorder;
    testing::internal::CaptureStderr();
    ShaderProgram prog(broken, fragmentFile());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0u, prog.failure().rfind("VS:", 0)) << prog.failure();
    // The fragment file is a good one here. A single glCreateShader therefore shows that the
    // vertex error itself ended the build.
    EXPECT_EQ(1, recorder.count("glCreateShader"));
    EXPECT_FALSE(prog.valid());
}

// Mesa always explains a failed compile, so the driver's answer to the log-length query
// is replaced for this test: the failure then comes with an empty log.
PFNGLGETSHADERIVPROC realGetShaderiv = nullptr;

// The real query runs first, so the compile status still says that the shader failed; only the log
// length is overwritten with 0. GLAD_API_PTR keeps the calling convention of the pointer this
// function is stored in.
void GLAD_API_PTR getShaderivWithoutLog(GLuint shader, GLenum name, GLint* value) {
    realGetShaderiv(shader, name, value);
    if (name == GL_INFO_LOG_LENGTH) *value = 0;
}

TEST_F(ShaderProgramTest, FailureWithAnEmptyLogIsThePrefixAlone) {
    const std::string broken = writeTempFile("silent.vert", "#version 450 core\nvoid main() { oops }\n");
    // The real pointer must be saved before the swap, because the replacement calls through it.
    realGetShaderiv = glad_glGetShaderiv;
    glad_glGetShaderiv = getShaderivWithoutLog;
    testing::internal::CaptureStderr();
    ShaderProgram prog(broken, fragmentFile());
    const std::string printed = testing::internal::GetCapturedStderr();
    // Put back before the checks: the pointer is global, and later tests in the same process would
    // otherwise see empty logs too.
    glad_glGetShaderiv = realGetShaderiv;
    EXPECT_EQ("", printed);
    EXPECT_EQ("VS:", prog.failure());
    EXPECT_FALSE(prog.valid());
}

TEST_F(ShaderProgramTest, EmptySourceGoesToTheCompilerNotTheMissingFileMessage) {
    // The file exists and can be read, it just holds no text. The two outcomes must stay apart,
    // since only an unreadable path deserves "not found!".
    const std::string empty = writeTempFile("empty.vert", "");
    testing::internal::CaptureStderr();
    ShaderProgram prog(empty, fragmentFile());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    const std::string message = prog.failure();
    EXPECT_EQ(0u, message.rfind("VS:", 0)) << message;
    EXPECT_EQ(std::string::npos, message.find("not found!"));
}

TEST_F(ShaderProgramTest, LinkFailureIsReportedAndLeavesNoProgram) {
    // The fragment stage reads an input no vertex output feeds.
    const std::string unmatched = writeTempFile("unmatched.frag", R"(#version 450 core
in vec4 never_written;
out vec4 color;
void main() { color = never_written; }
)");
    GlCallRecorder recorder;
    testing::internal::CaptureStderr();
    ShaderProgram prog(vertexFile(), unmatched);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    const std::string message = prog.failure();
    // Each stage compiles on its own; the mismatch shows only when the linker pairs the inputs of
    // one with the outputs of the other.
    EXPECT_EQ(0u, message.rfind("LINK:", 0)) << message;
    EXPECT_FALSE(prog.valid());
    EXPECT_EQ(1, recorder.count("glCreateProgram"));
    // One program created and one deleted: the object that failed to link is not kept.
    EXPECT_EQ(1, recorder.count("glDeleteProgram"));
}

TEST_F(ShaderProgramTest, UniformLookupsAreCachedButAlwaysMakeTheProgramCurrent) {
    ShaderProgram prog(vertexFile(), fragmentFile());
    GlCallRecorder recorder;
    // Unbinding first makes sure that the current program seen at the end was set by the lookups.
    // The clear() then drops this call, which would otherwise make the glUseProgram count 3.
    glUseProgram(0);
    recorder.clear();

    UniformVariable& first = prog["object_color"];
    UniformVariable& second = prog["object_color"];
    EXPECT_EQ(&first, &second);
    // Must be checked before the direct glGetUniformLocation call below, which would be counted as
    // well.
    EXPECT_EQ(1, recorder.count("glGetUniformLocation"));
    EXPECT_EQ(2, recorder.count("glUseProgram"));
    EXPECT_EQ(prog.id, first.program);
    EXPECT_EQ(glGetUniformLocation(prog.id, "object_color"), first.location);

    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLint>(prog.id), current);
}

TEST_F(ShaderProgramTest, UnknownNamesAndOtherCasesAreSeparateCachedEntries) {
    ShaderProgram prog(vertexFile(), fragmentFile());
    GlCallRecorder recorder;
    UniformVariable& upper = prog["OBJECT_COLOR"];
    UniformVariable& lower = prog["object_color"];
    EXPECT_NE(&upper, &lower);
    // upper is read after a second entry was added, so the cache has to keep its references valid
    // while it grows.
    EXPECT_EQ(-1, upper.location);
    EXPECT_FALSE(upper.valid());
    EXPECT_TRUE(lower.valid());

    // A third lookup of a known name: the query count stays at 2, one for each spelling.
    prog["OBJECT_COLOR"];
    EXPECT_EQ(2, recorder.count("glGetUniformLocation")) << "a -1 location is cached too";
    EXPECT_EQ(2u, prog.uniforms.size());
}

TEST_F(ShaderProgramTest, LookupOnProgramZeroStillAsksTheGl) {
    ShaderProgram prog(0u);
    GlCallRecorder recorder;
    testing::internal::CaptureStderr();
    UniformVariable& handle = prog["vp"];
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, recorder.count("glUseProgram"));
    EXPECT_EQ(1, recorder.count("glGetUniformLocation"));
    EXPECT_EQ(-1, handle.location);
    // 1281 is GL_INVALID_VALUE. The text holds this one line because glUseProgram(0) is legal and
    // raises no error.
    EXPECT_EQ("ERROR 1281 in glGetUniformLocation\n", errors) << "the GL's refusal is reported by the hook";
}

TEST_F(ShaderProgramTest, ReleaseEmptiesTheProgramButKeepsOldHandles) {
    ShaderProgram prog(vertexFile(), fragmentFile());
    // Copied now because release() resets the program, and the old name is needed for the checks
    // below.
    const GLuint old_id = prog.id;
    UniformVariable& handle = prog["model"];
    prog.release();
    EXPECT_FALSE(prog.valid());
    glUseProgram(0); // a deleted program lives on while it is current
    EXPECT_EQ(GL_FALSE, glIsProgram(old_id));
    // handle refers to an entry of the program's own cache, so this read also relies on release()
    // leaving the entries in place.
    EXPECT_EQ(old_id, handle.program);
}

} // namespace
