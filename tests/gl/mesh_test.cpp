// Meshes as the GL holds them after loadObjMesh: buffer contents read back from the GL
// and attribute state read from the vertex array.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "gl_test_context.h"
#include "gl/mesh.h"
#include "formats/obj_parser.h"

namespace {

// Positions 1 to 6 (a square, a point above it and one inside near its bottom edge),
// texture coordinates 1 to 4 and normals 1 and 2; the cases below name them by number.
const std::string kPoints = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 1.5 0\nv 0.5 0.25 0\n";
const std::string kTexcoords = "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
const std::string kNormals = "vn 0 0 1\nvn 0 1 0\n";
const std::vector<float> P1 = {0, 0, 0}, P2 = {1, 0, 0}, P3 = {1, 1, 0}, P4 = {0, 1, 0}, P5 = {0.5f, 1.5f, 0},
                         P6 = {0.5f, 0.25f, 0};
const std::vector<float> T1 = {0, 0}, T2 = {1, 0}, T3 = {1, 1}, T4 = {0, 1};
const std::vector<float> N1 = {0, 0, 1}, N2 = {0, 1, 0}, DOWN = {0, 0, -1};

std::vector<float> join(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> all;
    for (const std::vector<float>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Computed normals of vertices that all face +z, as every face below does when the
// file gives no normals: counter-clockwise in the plane z = 0.
std::vector<float> up(int vertices) {
    std::vector<float> all;
    for (int i = 0; i < vertices; ++i) all.insert(all.end(), N1.begin(), N1.end());
    return all;
}

GLint attribute(GLuint vao, GLuint location, GLenum what) {
    GLint value = 0;
    glGetVertexArrayIndexediv(vao, location, what, &value);
    return value;
}

GLint attributeBuffer(GLuint vao, GLuint location) {
    GLint buffer = 0;
    glBindVertexArray(vao);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    glBindVertexArray(0);
    return buffer;
}

GLint boundVertexArray() {
    GLint vao = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    return vao;
}

// An attribute that was filled must be enabled, tightly packed floats from its own
// buffer with the contents expected; one that was not must stay disabled.
void expectAttribute(const Mesh& mesh, GLuint location, GLint components, const std::vector<float>& expected,
                     bool filled) {
    SCOPED_TRACE("attribute " + std::to_string(location));
    if (!filled) {
        EXPECT_EQ(GL_FALSE, attribute(mesh.vao, location, GL_VERTEX_ATTRIB_ARRAY_ENABLED));
        return;
    }
    EXPECT_EQ(GL_TRUE, attribute(mesh.vao, location, GL_VERTEX_ATTRIB_ARRAY_ENABLED));
    EXPECT_EQ(components, attribute(mesh.vao, location, GL_VERTEX_ATTRIB_ARRAY_SIZE));
    EXPECT_EQ(GL_FLOAT, attribute(mesh.vao, location, GL_VERTEX_ATTRIB_ARRAY_TYPE));
    EXPECT_EQ(GL_FALSE, attribute(mesh.vao, location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED));
    EXPECT_EQ(0, attribute(mesh.vao, location, GL_VERTEX_ATTRIB_ARRAY_STRIDE));
    EXPECT_EQ(static_cast<GLint>(mesh.vbo[location]), attributeBuffer(mesh.vao, location));
    EXPECT_EQ(expected, readBuffer<float>(mesh.vbo[location]));
}

struct MeshCase {
    const char* name;
    std::string obj;
    std::vector<float> positions;
    std::vector<float> texcoords; // empty: attribute 1 stays disabled
    std::vector<float> normals;   // empty: attribute 2 stays disabled
    std::vector<GLuint> indices;
};

const MeshCase kMeshCases[] = {
    {"plain corners give positions and computed normals",
     kPoints + "f 1 2 3\n",
     join({P1, P2, P3}),
     {},
     up(3),
     {0, 1, 2}},
    {"v/vt/vn corners give all three attributes as they are",
     kPoints + kTexcoords + kNormals + "f 1/1/1 2/2/1 3/3/2\n",
     join({P1, P2, P3}),
     join({T1, T2, T3}),
     join({N1, N1, N2}),
     {0, 1, 2}},
    {"vt and vn lines no corner names are ignored",
     kPoints + kTexcoords + kNormals + "f 1 2 3\n",
     join({P1, P2, P3}),
     {},
     up(3),
     {0, 1, 2}},
    {"v//vn corners give normals without texcoords",
     kPoints + kNormals + "f 1//2 2//2 3//2\n",
     join({P1, P2, P3}),
     {},
     join({N2, N2, N2}),
     {0, 1, 2}},
    {"a quad is split 0 1 2, 0 2 3", kPoints + "f 1 2 3 4\n", join({P1, P2, P3, P4}), {}, up(4), {0, 1, 2, 0, 2, 3}},
    {"a convex pentagon is a fan from its first corner",
     kPoints + "f 1 2 3 5 4\n",
     join({P1, P2, P3, P5, P4}),
     {},
     up(5),
     {0, 1, 2, 0, 2, 3, 0, 3, 4}},
    // The fan from the first corner would turn the other way, outside the square; the fan
    // from the dent, its one reflex corner, covers it.
    {"a square dented at its bottom edge is drawn in its own shape",
     kPoints + "f 1 6 2 3 4\n",
     join({P1, P6, P2, P3, P4}),
     {},
     up(5),
     {1, 2, 3, 1, 3, 4, 1, 4, 0}},
    // Its two halves face opposite ways: the corners they share are split.
    {"a bow tie keeps the fan",
     kPoints + "f 1 2 4 3\n",
     join({P1, P2, P4, P3, P1, P4}),
     {},
     join({N1, N1, N1, DOWN, DOWN, DOWN}),
     {0, 1, 2, 4, 5, 3}},
    {"triangles sharing an edge share its two vertices",
     kPoints + "f 1 2 3\nf 1 3 4\n",
     join({P1, P2, P3, P4}),
     {},
     up(4),
     {0, 1, 2, 0, 2, 3}},
    {"one position with two texcoords makes two vertices, shaded alike",
     kPoints + kTexcoords + "f 1/1 2/2 3/3\nf 1/4 3/3 4/4\n",
     join({P1, P2, P3, P1, P4}),
     join({T1, T2, T3, T4, T4}),
     up(5),
     {0, 1, 2, 3, 2, 4}},
    {"every object, in file order",
     "o first\n" + kPoints + "f 1 2 3\no second\nf 2 3 4\n",
     join({P1, P2, P3, P4}),
     {},
     up(4),
     {0, 1, 2, 1, 2, 3}},
    {"every group, in file order, sharing vertices across them",
     "g first\n" + kPoints + "f 1 2 3\nf 1 3 4\ng second\nf 4 3 5\n",
     join({P1, P2, P3, P4, P5}),
     {},
     up(5),
     {0, 1, 2, 0, 2, 3, 3, 2, 4}},
    {"a group between dropped faces and kept ones changes nothing",
     kPoints + "f 1 2\ng later\nf 1 2 3\n",
     join({P1, P2, P3}),
     {},
     up(3),
     {0, 1, 2}},
    // A vertex without texcoord and normal, then one with both at the same position, then
    // the first again: it is found again, not made anew.
    {"a bare corner found again after one with attributes at its position",
     kPoints + kTexcoords + kNormals + "f 1 2 3\nf 1/1/1 2/2/1 4/4/1\nf 1 3 4\n",
     join({P1, P2, P3, P1, P2, P4, P4}),
     {},
     up(7),
     {0, 1, 2, 3, 4, 5, 0, 2, 6}},
    {"mixed corner forms drop the attributes some vertices lack",
     kPoints + kTexcoords + kNormals + "f 1/1/1 2//1 3/3/1\nf 1/1/1 3/3/1 4\n",
     join({P1, P2, P3, P4}),
     {},
     up(4),
     {0, 1, 2, 0, 2, 3}},
    {"a texcoord one past the last counts as none",
     kPoints + kTexcoords + kNormals + "f 1/5/1 2/2/1 3/3/1\n",
     join({P1, P2, P3}),
     {},
     join({N1, N1, N1}),
     {0, 1, 2}},
    {"negative indices count back from the newest element",
     "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 1 1\nf -3/-1 -2/-1 -1/-1\nv 0 1 0\nf -4/1 -2/1 -1/1\n",
     join({P1, P2, P3, P4}),
     join({T3, T3, T3, T3}),
     up(4),
     {0, 1, 2, 0, 2, 3}},
    {"faces naming missing positions are dropped, others kept",
     kPoints + "f 1 2 7\nf 1 2 99999999\nf -7 -8 -9\nf 1 2 0\nf 0 0 0\nf 1 3 4\n",
     join({P1, P3, P4}),
     {},
     up(3),
     {0, 1, 2}},
    {"faces of fewer than three corners are dropped",
     kPoints + "f 1\nf 1 2\nf 2 3 4\n",
     join({P2, P3, P4}),
     {},
     up(3),
     {0, 1, 2}},
    {"a face before its vertices are declared is dropped",
     "f 1 2 3\n" + kPoints + "f 1 2 3\n",
     join({P1, P2, P3}),
     {},
     up(3),
     {0, 1, 2}},
    {"a file without faces gives an empty mesh", kPoints + kTexcoords, {}, {}, {}, {}},
};

class MeshTest : public ::testing::Test {
protected:
    void SetUp() override { sharedGlWindow(); }
};

TEST_F(MeshTest, UploadsTheWholeFileAsParallelArrays) {
    for (const MeshCase& c : kMeshCases) {
        SCOPED_TRACE(c.name);
        const Mesh mesh = loadObjMesh(writeTempFile("case.obj", c.obj));
        EXPECT_EQ(0, boundVertexArray()) << "loading leaves no vertex array bound";
        ASSERT_EQ(GL_TRUE, glIsVertexArray(mesh.vao));

        EXPECT_EQ(!c.texcoords.empty(), mesh.texcoordsEnabled);
        EXPECT_EQ(!c.normals.empty(), mesh.normalsEnabled);
        EXPECT_EQ(c.indices.size(), mesh.indexCount);
        EXPECT_EQ(!c.indices.empty(), mesh.valid()) << "valid exactly when there are triangles to draw";
        GLint element_buffer = 0;
        glGetVertexArrayiv(mesh.vao, GL_ELEMENT_ARRAY_BUFFER_BINDING, &element_buffer);
        EXPECT_EQ(static_cast<GLint>(mesh.ebo), element_buffer);
        EXPECT_EQ(c.indices, readBuffer<GLuint>(mesh.ebo));

        expectAttribute(mesh, 0, 3, c.positions, true);
        expectAttribute(mesh, 1, 2, c.texcoords, !c.texcoords.empty());
        expectAttribute(mesh, 2, 3, c.normals, !c.normals.empty());
    }
}

// Handed over, the geometry's arrays are freed once the GL has them (the software GL
// keeps its copies in the process, so a big model would otherwise be held twice), and
// the mesh is the one a copy of the geometry makes.
TEST_F(MeshTest, AnUploadThatTakesTheGeometryFreesItsArrays) {
    for (const MeshCase& c : kMeshCases) {
        SCOPED_TRACE(c.name);
        ObjGeometry geometry = parseObjFile(writeTempFile("case.obj", c.obj));
        const Mesh kept = uploadObjMesh(geometry);
        const Mesh taken = uploadObjMesh(std::move(geometry));
        EXPECT_EQ(0, boundVertexArray());
        for (const std::vector<float>* values : {&geometry.positions, &geometry.texcoords, &geometry.normals})
            EXPECT_EQ(0u, values->capacity());
        EXPECT_EQ(0u, geometry.indices.capacity());
        EXPECT_EQ(kept.indexCount, taken.indexCount);
        EXPECT_EQ(kept.texcoordsEnabled, taken.texcoordsEnabled);
        EXPECT_EQ(kept.normalsEnabled, taken.normalsEnabled);
        EXPECT_EQ(c.indices, readBuffer<GLuint>(taken.ebo));
        expectAttribute(taken, 0, 3, c.positions, true);
        expectAttribute(taken, 1, 2, c.texcoords, !c.texcoords.empty());
        expectAttribute(taken, 2, 3, c.normals, !c.normals.empty());
        Mesh(kept).release();
        Mesh(taken).release();
    }
}

// The upload spread over frames makes the same mesh whatever the budget per step: a
// buffer a step when none fits, all at once when all do.
TEST_F(MeshTest, AnUploadInStepsMakesTheSameMesh) {
    for (const MeshCase& c : kMeshCases) {
        for (const std::size_t budget : {std::size_t{5}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(budget) + " bytes a step");
            const ObjGeometry geometry = parseObjFile(writeTempFile("case.obj", c.obj));
            MeshUpload upload(geometry);
            EXPECT_EQ(0, boundVertexArray());
            int steps = 1;
            while (!upload.step(budget)) ++steps;
            const int filled = !c.positions.empty() + !c.texcoords.empty() + !c.normals.empty() + !c.indices.empty();
            EXPECT_EQ(budget == 5 ? std::max(1, filled) : 1, steps);
            const Mesh& mesh = upload.mesh();
            EXPECT_EQ(c.indices.size(), mesh.indexCount);
            EXPECT_EQ(c.indices, readBuffer<GLuint>(mesh.ebo));
            expectAttribute(mesh, 0, 3, c.positions, true);
            expectAttribute(mesh, 1, 2, c.texcoords, !c.texcoords.empty());
            expectAttribute(mesh, 2, 3, c.normals, !c.normals.empty());
        }
    }
}

// Triangles the GL's pipeline sees for one draw of the mesh, counted by a query while a
// vertex-only program runs with rasterising turned off.
GLuint trianglesDrawn(const Mesh& mesh) {
    const char* source = "#version 450 core\nlayout(location = 0) in vec3 p;\n"
                         "void main() { gl_Position = vec4(p, 1.0); }\n";
    const GLuint program = glCreateShaderProgramv(GL_VERTEX_SHADER, 1, &source);
    GLuint query = 0;
    glGenQueries(1, &query);
    glUseProgram(program);
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    mesh.draw();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    glDisable(GL_RASTERIZER_DISCARD);
    glUseProgram(0);
    glBindVertexArray(0);
    GLuint triangles = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &triangles);
    glDeleteQueries(1, &query);
    glDeleteProgram(program);
    return triangles;
}

// A big index list goes in by pieces of whole triangles, a buffer each, so no frame makes
// all its storage; drawn, the pieces together are every triangle, once.
TEST_F(MeshTest, AnIndexListInPiecesHoldsAndDrawsEveryTriangleOnce) {
    std::string obj = kPoints;
    for (int i = 0; i < 7; ++i) obj += "f 1 2 " + std::to_string(3 + i % 4) + "\n";
    const ObjGeometry geometry = parseObjFile(writeTempFile("seven.obj", obj));
    ASSERT_EQ(21u, geometry.indices.size());
    const Mesh whole = uploadObjMesh(geometry);
    MeshUpload upload(geometry, 2 * 3 * sizeof(GLuint)); // two triangles a piece
    int steps = 1;
    while (!upload.step(5)) ++steps;
    EXPECT_EQ(2 + 4, steps) << "the positions and the computed normals, then the four pieces, a buffer a step";
    const Mesh& pieces = upload.mesh();
    EXPECT_EQ(21u, pieces.indexCount);
    ASSERT_EQ(3u, pieces.moreEbos.size());
    EXPECT_EQ((std::vector<GLuint>{6, 6, 3}), pieces.moreIndexCounts);
    std::vector<GLuint> joined = readBuffer<GLuint>(pieces.ebo);
    for (const GLuint buffer : pieces.moreEbos) {
        const std::vector<GLuint> piece = readBuffer<GLuint>(buffer);
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(geometry.indices, joined);
    EXPECT_EQ(7u, trianglesDrawn(whole));
    EXPECT_EQ(7u, trianglesDrawn(pieces));
    EXPECT_EQ(7u, trianglesDrawn(pieces)) << "drawn again, from the first piece";
    Mesh(whole).release();
    Mesh released = pieces;
    upload.abandon();
    for (const GLuint buffer : released.moreEbos) EXPECT_EQ(GL_FALSE, glIsBuffer(buffer));
}

TEST_F(MeshTest, AnAbandonedUploadLeavesNoGlObject) {
    const ObjGeometry geometry = parseObjFile(writeTempFile("quad.obj", kPoints + "f 1 2 3 4\n"));
    MeshUpload upload(geometry);
    upload.step(8);
    const Mesh mesh = upload.mesh();
    upload.abandon();
    EXPECT_EQ(GL_FALSE, glIsVertexArray(mesh.vao));
    EXPECT_EQ(GL_FALSE, glIsBuffer(mesh.vbo[0]));
    EXPECT_EQ(GL_FALSE, glIsBuffer(mesh.ebo));
}

// The caller stores whatever comes back and draws it every frame, so a failed load must
// still be a real vertex array that draws nothing, without a GL error.
TEST_F(MeshTest, FilesWithoutGeometryGiveAnEmptyMeshThatDrawsCleanly) {
    const std::string not_obj = std::string(EDITOR_SOURCE_DIR) + "/textures/sun.png";
    const std::string empty = writeTempFile("empty.obj", "");
    for (const std::string& path : {std::string("/nonexistent/mesh.obj"), not_obj, empty}) {
        SCOPED_TRACE(path);
        const Mesh mesh = loadObjMesh(path);
        EXPECT_FALSE(mesh.valid());
        EXPECT_EQ(0u, mesh.indexCount);
        EXPECT_FALSE(mesh.texcoordsEnabled);
        EXPECT_FALSE(mesh.normalsEnabled);
        EXPECT_EQ(GL_TRUE, glIsVertexArray(mesh.vao));
        testing::internal::CaptureStderr();
        mesh.draw();
        glFinish();
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        glBindVertexArray(0);
    }
}

TEST_F(MeshTest, DrawLeavesItsVertexArrayBound) {
    const Mesh mesh = loadObjMesh(writeTempFile("quad.obj", kPoints + "f 1 2 3 4\n"));
    ASSERT_EQ(6u, mesh.indexCount);
    testing::internal::CaptureStderr();
    mesh.draw();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(static_cast<GLint>(mesh.vao), boundVertexArray());
    glBindVertexArray(0);
}

} // namespace
