/*
 * Checks that assigning a value to a UniformVariable makes its program current, uploads with the
 * GL call that fits the type, and yields the value itself. The fixture's tests share one program;
 * handle() looks a uniform up and then unbinds that program, so a glUseProgram seen later must
 * come from the assignment. A recorder opened just before the assignment gives the call sequence
 * that expectUseThenUpload() compares, and glGetUniform calls then read the stored values back.
 * The last cases cover location -1, program zero and valid().
 */
#include <gtest/gtest.h>

#include <glm/gtc/type_ptr.hpp>

#include "gl_test_context.h"
#include "gl/shader_program.h"

namespace {

// Every uniform feeds the output so that none is optimised away.
const char* const kVertexSource = R"(#version 450 core
void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
)";
// Reading one element keeps a whole uniform active, so m[1][2] is enough to give the matrix a
// location. Nothing is drawn with this program; it only has to link.
const char* const kFragmentSource = R"(#version 450 core
uniform float f;
uniform uint u;
uniform int i;
uniform uvec2 u2;
uniform vec2 v2;
uniform vec3 v3;
uniform mat4 m;
// A second uniform of each type, for chained assignments.
uniform float f_b;
uniform uint u_b;
uniform int i_b;
uniform uvec2 u2_b;
uniform vec2 v2_b;
uniform vec3 v3_b;
uniform mat4 m_b;
out vec4 color;
void main() {
    color = vec4(f + float(u) + float(i) + float(u2.x + u2.y) + v2.x + v2.y + v3.x + v3.y + v3.z + m[1][2]);
    color += vec4(f_b + float(u_b) + float(i_b) + float(u2_b.x + u2_b.y) + v2_b.x + v2_b.y + v3_b.x + v3_b.y +
                  v3_b.z + m_b[1][2]);
}
)";

class UniformVariableTest : public ::testing::Test {
protected:
    void SetUp() override {
        sharedGlWindow();
        // Built once, when the first test of the fixture runs, and so after the context exists.
        // Values set by one test stay in the program for the next, so a test should read back only
        // what it has set itself.
        static ShaderProgram shared(writeTempFile("uniforms.vert", kVertexSource),
                                    writeTempFile("uniforms.frag", kFragmentSource));
        prog = &shared;
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a
        // program that did not build.
        ASSERT_TRUE(prog->valid());
        glUseProgram(0);
    }

    // Asserts the assignment made the handle's program current and then uploaded.
    void expectUseThenUpload(const GlCallRecorder& recorder, const char* upload) {
        // An exact count, so a redundant call fails as well. It must be an ASSERT because both
        // entries are indexed next, and it comes before this function makes a GL call of its own.
        ASSERT_EQ(2u, recorder.calls().size());
        EXPECT_EQ("glUseProgram", recorder.calls()[0]);
        EXPECT_EQ(upload, recorder.calls()[1]);
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(static_cast<GLint>(prog->id), current);
    }

    UniformVariable handle(const char* name) {
        // A copy, not a reference into the program's cache: a handle carries its program and
        // location and works by itself. The lookup made the program current, which the next line
        // undoes.
        UniformVariable found = (*prog)[name];
        glUseProgram(0);
        return found;
    }

    ShaderProgram* prog = nullptr;
};

TEST_F(UniformVariableTest, ScalarFormsUploadAndReturnTheirValue) {
    UniformVariable f = handle("f");
    UniformVariable u = handle("u");
    UniformVariable i = handle("i");
    {
        GlCallRecorder recorder;
        // The assignment is an expression whose result is compared, so this also checks that it
        // gives back the value.
        EXPECT_EQ(2.5f, f = 2.5f);
        expectUseThenUpload(recorder, "glUniform1f");
    }
    {
        // The block above left the program current. Unbinding it makes the next check depend on
        // the new assignment, and doing so before the recorder exists keeps the call out of the
        // count.
        glUseProgram(0);
        GlCallRecorder recorder;
        // The type of the right-hand side chooses the upload call, hence the explicit GLuint; a
        // plain 7 is an int, the type sent with glUniform1i below.
        EXPECT_EQ(7u, u = GLuint(7));
        expectUseThenUpload(recorder, "glUniform1ui");
    }
    {
        glUseProgram(0);
        GlCallRecorder recorder;
        EXPECT_EQ(-3, i = GLint(-3));
        expectUseThenUpload(recorder, "glUniform1i");
    }
    GLfloat float_value = 0;
    GLuint uint_value = 0;
    GLint int_value = 0;
    // These queries name the program themselves, so they don't depend on which one is current.
    glGetUniformfv(prog->id, f.location, &float_value);
    glGetUniformuiv(prog->id, u.location, &uint_value);
    glGetUniformiv(prog->id, i.location, &int_value);
    EXPECT_EQ(2.5f, float_value);
    EXPECT_EQ(7u, uint_value);
    EXPECT_EQ(-3, int_value);
}

TEST_F(UniformVariableTest, VectorFormsUploadOneVector) {
    UniformVariable u2 = handle("u2");
    UniformVariable v2 = handle("v2");
    UniformVariable v3 = handle("v3");
    {
        GlCallRecorder recorder;
        EXPECT_EQ(glm::uvec2(4, 9), u2 = glm::uvec2(4, 9));
        expectUseThenUpload(recorder, "glUniform2uiv");
    }
    {
        glUseProgram(0);
        GlCallRecorder recorder;
        EXPECT_EQ(glm::vec2(0.5f, -1.0f), v2 = glm::vec2(0.5f, -1.0f));
        expectUseThenUpload(recorder, "glUniform2fv");
    }
    {
        glUseProgram(0);
        GlCallRecorder recorder;
        EXPECT_EQ(glm::vec3(1.0f, 2.0f, 3.0f), v3 = glm::vec3(1.0f, 2.0f, 3.0f));
        expectUseThenUpload(recorder, "glUniform3fv");
    }
    // Started at zero, unlike the values assigned, so a read that wrote nothing would be noticed.
    glm::uvec2 uvec(0);
    glm::vec2 vec2(0.0f);
    glm::vec3 vec3(0.0f);
    glGetUniformuiv(prog->id, u2.location, glm::value_ptr(uvec));
    glGetUniformfv(prog->id, v2.location, glm::value_ptr(vec2));
    glGetUniformfv(prog->id, v3.location, glm::value_ptr(vec3));
    EXPECT_EQ(glm::uvec2(4, 9), uvec);
    EXPECT_EQ(glm::vec2(0.5f, -1.0f), vec2);
    EXPECT_EQ(glm::vec3(1.0f, 2.0f, 3.0f), vec3);
}

TEST_F(UniformVariableTest, MatrixIsUploadedUntransposedColumnAfterColumn) {
    UniformVariable m = handle("m");
    // The identity with two entries off the diagonal, so that it differs from its transpose: a
    // transposed upload would bring the 5 back at [2][1] and the -2 at [0][3].
    glm::mat4 value(1.0f);
    value[1][2] = 5.0f; // column 1, row 2
    value[3][0] = -2.0f;
    GlCallRecorder recorder;
    EXPECT_EQ(value, m = value);
    expectUseThenUpload(recorder, "glUniformMatrix4fv");

    glm::mat4 read_back(0.0f);
    glGetUniformfv(prog->id, m.location, glm::value_ptr(read_back));
    EXPECT_EQ(value, read_back);
}

// What the GL holds for a uniform, read back as the type it was set with.
glm::vec4 readFloats(GLuint program, GLint location) {
    // The matrix is just a buffer of 16 floats, more than enough for a float, vec2 or vec3. Their
    // components land in the first column, and the ones not written stay 0.
    glm::mat4 values(0.0f);
    glGetUniformfv(program, location, glm::value_ptr(values));
    return values[0];
}

TEST_F(UniformVariableTest, ChainedAssignmentSetsBothHandlesOfEveryType) {
    glm::mat4 matrix(2.0f);
    matrix[1][2] = 7.0f;
    glm::mat4 matrix_a(0.0f);
    glm::mat4 matrix_b(0.0f);
    GLuint uint_a = 0, uint_b = 0;
    GLint int_a = 0, int_b = 0;
    glm::uvec2 uvec_a(0), uvec_b(0);

    UniformVariable f = handle("f"), f_b = handle("f_b");
    // Assignment groups from the right: f_b = 1.5f uploads first and yields 1.5f, which is then
    // assigned to f. Were the handle returned instead, f = f_b would copy one handle over the
    // other and upload nothing to f.
    EXPECT_EQ(1.5f, f = f_b = 1.5f);
    UniformVariable u = handle("u"), u_b = handle("u_b");
    EXPECT_EQ(6u, u = u_b = GLuint(6));
    UniformVariable i = handle("i"), i_b = handle("i_b");
    EXPECT_EQ(-8, i = i_b = GLint(-8));
    UniformVariable u2 = handle("u2"), u2_b = handle("u2_b");
    EXPECT_EQ(glm::uvec2(3, 5), u2 = u2_b = glm::uvec2(3, 5));
    UniformVariable v2 = handle("v2"), v2_b = handle("v2_b");
    EXPECT_EQ(glm::vec2(0.25f, 4.0f), v2 = v2_b = glm::vec2(0.25f, 4.0f));
    UniformVariable v3 = handle("v3"), v3_b = handle("v3_b");
    EXPECT_EQ(glm::vec3(-1.0f, 0.5f, 9.0f), v3 = v3_b = glm::vec3(-1.0f, 0.5f, 9.0f));
    UniformVariable m = handle("m"), m_b = handle("m_b");
    EXPECT_EQ(matrix, m = m_b = matrix);

    const GLuint id = prog->id;
    // The numbers used here are exact in binary floating point, so plain equality is enough.
    EXPECT_EQ(1.5f, readFloats(id, f.location).x);
    EXPECT_EQ(1.5f, readFloats(id, f_b.location).x);
    glGetUniformuiv(id, u.location, &uint_a);
    glGetUniformuiv(id, u_b.location, &uint_b);
    EXPECT_EQ(6u, uint_a);
    EXPECT_EQ(6u, uint_b);
    glGetUniformiv(id, i.location, &int_a);
    glGetUniformiv(id, i_b.location, &int_b);
    EXPECT_EQ(-8, int_a);
    EXPECT_EQ(-8, int_b);
    glGetUniformuiv(id, u2.location, glm::value_ptr(uvec_a));
    glGetUniformuiv(id, u2_b.location, glm::value_ptr(uvec_b));
    EXPECT_EQ(glm::uvec2(3, 5), uvec_a);
    EXPECT_EQ(glm::uvec2(3, 5), uvec_b);
    EXPECT_EQ(glm::vec2(0.25f, 4.0f), glm::vec2(readFloats(id, v2.location)));
    EXPECT_EQ(glm::vec2(0.25f, 4.0f), glm::vec2(readFloats(id, v2_b.location)));
    EXPECT_EQ(glm::vec3(-1.0f, 0.5f, 9.0f), glm::vec3(readFloats(id, v3.location)));
    EXPECT_EQ(glm::vec3(-1.0f, 0.5f, 9.0f), glm::vec3(readFloats(id, v3_b.location)));
    glGetUniformfv(id, m.location, glm::value_ptr(matrix_a));
    glGetUniformfv(id, m_b.location, glm::value_ptr(matrix_b));
    EXPECT_EQ(matrix, matrix_a);
    EXPECT_EQ(matrix, matrix_b);
}

TEST_F(UniformVariableTest, LocationMinusOneStillIssuesBothCalls) {
    UniformVariable missing = handle("not_a_uniform");
    // The test is only about location -1, so it stops if the name happens to be found.
    ASSERT_EQ(-1, missing.location);
    GlCallRecorder recorder;
    testing::internal::CaptureStderr();
    missing = GLint(4);
    EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "the GL ignores location -1 silently";
    expectUseThenUpload(recorder, "glUniform1i");
}

TEST_F(UniformVariableTest, ProgramZeroUploadsWithNoProgramCurrent) {
    // The arguments are program and location. Location 0 is not the ignored -1, so the GL has to
    // act on the upload.
    UniformVariable orphan(0, 0);
    GlCallRecorder recorder;
    testing::internal::CaptureStderr();
    orphan = GLint(4);
    // 1282 is GL_INVALID_OPERATION, the GL's answer to a glUniform call while no program is
    // current. The preceding glUseProgram(0) is legal and adds no line.
    EXPECT_EQ("ERROR 1282 in glUniform1i\n", testing::internal::GetCapturedStderr());
    ASSERT_EQ(2u, recorder.calls().size());
    EXPECT_EQ("glUseProgram", recorder.calls()[0]);
}

// A plain TEST, without the fixture's window: valid() goes by the location alone, so no GL object
// named 3 has to exist. Location 0 is a real one, which makes it the boundary to check.
TEST(UniformVariableValidity, OnlyMinusOneIsInvalid) {
    EXPECT_FALSE(UniformVariable(3, -1).valid());
    EXPECT_TRUE(UniformVariable(3, 0).valid());
    EXPECT_TRUE(UniformVariable(3, 7).valid());
}

} // namespace
