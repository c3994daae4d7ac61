// Normals for meshes whose files give none, without GL: flat where faces meet at a
// crease, smooth elsewhere, one point's vertices shaded alike across a texture seam.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "formats/mesh_normals.h"

namespace {

// An indexed mesh as the parse makes it, with the point of every vertex.
struct TestMesh {
    std::vector<float> positions, texcoords, normals;
    std::vector<std::uint32_t> indices;
    std::vector<std::uint32_t> vertexPoint;
    std::uint32_t points = 0;

    std::size_t vertices() const { return positions.size() / 3; }
    glm::vec3 position(std::uint32_t v) const { return {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]}; }
    glm::vec3 normal(std::uint32_t v) const { return {normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]}; }
    glm::vec3 faceNormal(std::size_t triangle) const {
        const glm::vec3 a = position(indices[3 * triangle]), b = position(indices[3 * triangle + 1]),
                        c = position(indices[3 * triangle + 2]);
        return glm::normalize(glm::cross(b - a, c - a));
    }

    // Each point one vertex, numbered alike.
    std::uint32_t addPoint(glm::vec3 p) {
        positions.insert(positions.end(), {p.x, p.y, p.z});
        vertexPoint.push_back(points);
        return points++;
    }
    void addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
    void addQuad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        addTriangle(a, b, c);
        addTriangle(a, c, d);
    }

    void computeNormals(double crease = kCreaseDegrees, const NormalsWork& work = {}) {
        computeCreasedNormals(positions, texcoords, indices, vertexPoint, points, normals, crease, work);
    }
};

// A unit cube, counter-clockwise outside, eight shared corners and no texture coordinates.
TestMesh cube() {
    TestMesh mesh;
    for (int i = 0; i < 8; ++i) mesh.addPoint({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    mesh.addQuad(0, 2, 3, 1); // -z
    mesh.addQuad(4, 5, 7, 6); // +z
    mesh.addQuad(0, 1, 5, 4); // -y
    mesh.addQuad(2, 6, 7, 3); // +y
    mesh.addQuad(0, 4, 6, 2); // -x
    mesh.addQuad(1, 3, 7, 5); // +x
    return mesh;
}

// A UV sphere of radius 1, poles included, its seam column's points shared.
TestMesh sphere(int rings, int segments) {
    TestMesh mesh;
    const std::uint32_t top = mesh.addPoint({0, 0, 1});
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const double theta = M_PI * r / rings, phi = 2 * M_PI * s / segments;
            mesh.addPoint({float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                           float(std::cos(theta))});
        }
    const std::uint32_t bottom = mesh.addPoint({0, 0, -1});
    auto at = [&](int r, int s) { return static_cast<std::uint32_t>(1 + (r - 1) * segments + (s % segments)); };
    for (int s = 0; s < segments; ++s) {
        mesh.addTriangle(top, at(1, s), at(1, s + 1));
        mesh.addTriangle(bottom, at(rings - 1, s + 1), at(rings - 1, s));
        for (int r = 1; r + 1 < rings; ++r) mesh.addQuad(at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1));
    }
    return mesh;
}

void expectUnit(const TestMesh& mesh) {
    ASSERT_EQ(mesh.positions.size(), mesh.normals.size());
    for (std::uint32_t v = 0; v < mesh.vertices(); ++v)
        ASSERT_NEAR(1.0f, glm::length(mesh.normal(v)), 1e-5f) << "vertex " << v;
}

TEST(MeshNormals, ACubeGetsSixFlatDirections) {
    TestMesh mesh = cube();
    mesh.computeNormals();
    expectUnit(mesh);
    EXPECT_EQ(24u, mesh.vertices()) << "each corner once per face that meets there";
    std::set<std::tuple<float, float, float>> directions;
    for (std::size_t t = 0; t < mesh.indices.size() / 3; ++t) {
        const glm::vec3 face = mesh.faceNormal(t);
        for (int k = 0; k < 3; ++k) {
            const glm::vec3 n = mesh.normal(mesh.indices[3 * t + k]);
            EXPECT_NEAR(1.0f, glm::dot(face, n), 1e-6f) << "triangle " << t << " is shaded flat";
            directions.insert({n.x, n.y, n.z});
        }
    }
    EXPECT_EQ(6u, directions.size());
    // Every copy stands where its original does.
    for (std::size_t c = 0; c < mesh.indices.size(); ++c) {
        const std::uint32_t v = mesh.indices[c];
        const glm::vec3 p = mesh.position(v);
        EXPECT_EQ(1.0f, std::fabs(p.x));
        EXPECT_EQ(1.0f, std::fabs(p.y));
        EXPECT_EQ(1.0f, std::fabs(p.z));
    }
}

TEST(MeshNormals, ASphereIsSmooth) {
    for (const auto& [rings, segments] : {std::pair{8, 12}, std::pair{16, 32}, std::pair{32, 64}}) {
        TestMesh mesh = sphere(rings, segments);
        const std::size_t before = mesh.vertices();
        mesh.computeNormals();
        expectUnit(mesh);
        EXPECT_EQ(before, mesh.vertices()) << "no vertex split: no edge is a crease";
        for (std::uint32_t v = 0; v < mesh.vertices(); ++v) {
            // Area weighting leans towards the larger faces, a little.
            EXPECT_GT(glm::dot(mesh.normal(v), glm::normalize(mesh.position(v))), 0.99f)
                << rings << "x" << segments << " vertex " << v;
        }
    }
}

TEST(MeshNormals, FacesAreSmoothedWithinTheCreaseAngleAndSplitBeyondIt) {
    // Two triangles hinged on the x axis, the second bent up by the given angle.
    auto hinge = [](double degrees) {
        TestMesh mesh;
        const double a = degrees * M_PI / 180;
        const std::uint32_t p0 = mesh.addPoint({0, 0, 0}), p1 = mesh.addPoint({1, 0, 0});
        const std::uint32_t p2 = mesh.addPoint({0.5f, 1, 0});
        const std::uint32_t p3 = mesh.addPoint({0.5f, float(-std::cos(a)), float(std::sin(a))});
        mesh.addTriangle(p0, p1, p2);
        mesh.addTriangle(p1, p0, p3);
        mesh.computeNormals();
        return mesh;
    };
    for (const double degrees : {0.0, 30.0, 59.0}) {
        const TestMesh mesh = hinge(degrees);
        EXPECT_EQ(4u, mesh.vertices()) << degrees;
        EXPECT_NEAR(glm::dot(mesh.normal(0), mesh.normal(1)), 1.0f, 1e-6f) << "the hinge is shaded as one";
        const float halfway = float(std::cos(degrees / 2 * M_PI / 180));
        EXPECT_NEAR(halfway, glm::dot(mesh.normal(0), mesh.faceNormal(0)), 1e-5f) << degrees;
    }
    for (const double degrees : {61.0, 90.0, 150.0}) {
        const TestMesh mesh = hinge(degrees);
        EXPECT_EQ(6u, mesh.vertices()) << degrees << ": the hinge's two points each serve both sides";
        for (std::size_t t = 0; t < 2; ++t)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(1.0f, glm::dot(mesh.normal(mesh.indices[3 * t + k]), mesh.faceNormal(t)), 1e-6f);
    }
}

TEST(MeshNormals, VerticesOfOnePointShadeAlikeAcrossATextureSeam) {
    // A strip bent in the middle, its middle column written twice with two texture
    // coordinates: the vertices differ, the point is one.
    TestMesh mesh;
    const float bend = 0.3f;
    const glm::vec3 points[6] = {{0, 0, 0}, {1, 0, bend}, {2, 0, 0}, {0, 1, 0}, {1, 1, bend}, {2, 1, 0}};
    for (int i = 0; i < 6; ++i) mesh.addPoint(points[i]);
    // Seam copies of points 1 and 4, as vertices 6 and 7.
    for (const std::uint32_t p : {1u, 4u}) {
        mesh.positions.insert(mesh.positions.end(), {points[p].x, points[p].y, points[p].z});
        mesh.vertexPoint.push_back(p);
    }
    mesh.texcoords = {0, 0, 0.5f, 0, 1, 0, 0, 1, 0.5f, 1, 1, 1, 0.6f, 0, 0.6f, 1};
    mesh.addQuad(0, 1, 4, 3);
    mesh.addQuad(6, 2, 5, 7);
    mesh.computeNormals();
    expectUnit(mesh);
    EXPECT_EQ(8u, mesh.vertices());
    EXPECT_EQ(mesh.normal(1), mesh.normal(6));
    EXPECT_EQ(mesh.normal(4), mesh.normal(7));
    EXPECT_GT(mesh.normal(1).z, 0.99f) << "the ridge between the two slopes faces up";
    EXPECT_EQ(16u, mesh.texcoords.size()) << "nothing to split, nothing copied";
}

TEST(MeshNormals, CopiesKeepTheirTextureCoordinates) {
    TestMesh mesh = cube();
    for (std::uint32_t v = 0; v < 8; ++v) mesh.texcoords.insert(mesh.texcoords.end(), {float(v), float(10 + v)});
    mesh.computeNormals();
    ASSERT_EQ(2 * mesh.vertices(), mesh.texcoords.size());
    for (std::uint32_t v = 0; v < mesh.vertices(); ++v) {
        const glm::vec3 p = mesh.position(v);
        const int original = (p.x > 0 ? 1 : 0) | (p.y > 0 ? 2 : 0) | (p.z > 0 ? 4 : 0);
        EXPECT_EQ(float(original), mesh.texcoords[2 * v]);
        EXPECT_EQ(float(10 + original), mesh.texcoords[2 * v + 1]);
    }
}

TEST(MeshNormals, TrianglesWithoutAreaGetFiniteNormals) {
    TestMesh mesh;
    const std::uint32_t a = mesh.addPoint({0, 0, 0}), b = mesh.addPoint({1, 0, 0}), c = mesh.addPoint({2, 0, 0});
    const std::uint32_t d = mesh.addPoint({0, 1, 0});
    mesh.addTriangle(a, b, c); // a line
    mesh.addTriangle(a, a, a); // a point
    mesh.addTriangle(a, b, d); // a real one
    mesh.computeNormals();
    for (const float value : mesh.normals) EXPECT_TRUE(std::isfinite(value));
    EXPECT_NEAR(1.0f, mesh.normal(mesh.indices[6]).z, 1e-6f);
    EXPECT_NEAR(1.0f, mesh.normal(mesh.indices[3]).z, 1e-6f) << "a corner without area takes its point's group";
    EXPECT_EQ(mesh.indices[0], mesh.indices[6]) << "and splits nothing";
    EXPECT_EQ(glm::vec3(0.0f), mesh.normal(mesh.indices[2])) << "c lies on the line only";
    EXPECT_EQ(4u, mesh.vertices());
    TestMesh line;
    line.addTriangle(line.addPoint({0, 0, 0}), line.addPoint({1, 1, 1}), line.addPoint({2, 2, 2}));
    line.computeNormals();
    EXPECT_EQ(std::vector<float>(9, 0.0f), line.normals) << "no direction at all: unlit";
}

TEST(MeshNormals, TrianglesAlongADegenerateRowStaySmoothTogether) {
    // Two real triangles at point 0 that meet only through a triangle without area
    // between them (the fan over a straight row of corners makes such ones): no split.
    TestMesh mesh;
    const std::uint32_t p0 = mesh.addPoint({0, 0, 0}), p1 = mesh.addPoint({2, -1, 0}), p2 = mesh.addPoint({1, 0, 0});
    const std::uint32_t p3 = mesh.addPoint({2, 0, 0}), p4 = mesh.addPoint({2, 1, 0});
    mesh.addTriangle(p0, p1, p2);
    mesh.addTriangle(p0, p2, p3); // a line
    mesh.addTriangle(p0, p3, p4);
    mesh.computeNormals();
    EXPECT_EQ(5u, mesh.vertices());
    for (std::uint32_t v = 0; v < 5; ++v) EXPECT_EQ(glm::vec3(0, 0, 1), mesh.normal(v)) << v;
}

TEST(MeshNormals, FacesMeetingAtATJunctionSplitNothing) {
    // A square on the left, and on the right two squares whose shared edge ends on the
    // left one's right edge: the left square's triangles share no edge with the others
    // at the points of that edge. All face up, so no vertex is split; a fold along the
    // same line is still a crease.
    for (const float lift : {0.0f, 3.0f}) { // flat, or folded by 72 degrees
        TestMesh mesh;
        const std::uint32_t a = mesh.addPoint({0, 0, 0}), b = mesh.addPoint({1, 0, 0}), c = mesh.addPoint({1, 2, 0});
        const std::uint32_t d = mesh.addPoint({0, 2, 0}), e = mesh.addPoint({1, 1, 0}), f = mesh.addPoint({2, 0, lift});
        const std::uint32_t g = mesh.addPoint({2, 1, lift}), h = mesh.addPoint({2, 2, lift});
        mesh.addQuad(a, b, c, d);
        mesh.addQuad(b, f, g, e);
        mesh.addQuad(e, g, h, c);
        mesh.computeNormals();
        EXPECT_EQ(lift == 0 ? 8u : 10u, mesh.vertices()) << "lift " << lift << ": b and c split at the fold";
        for (std::size_t t = 0; t < mesh.indices.size() / 3; ++t)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(1.0f, glm::dot(mesh.faceNormal(t), mesh.normal(mesh.indices[3 * t + k])), 1e-5f);
    }
}

TEST(MeshNormals, ManyCornersOnOnePointKeepOneVertexPerSide) {
    // The same triangle many times in alternating windings: every corner meets all the
    // others at its point and on all its edges.
    TestMesh mesh;
    const std::uint32_t a = mesh.addPoint({0, 0, 0}), b = mesh.addPoint({1, 0, 0}), c = mesh.addPoint({0, 1, 0});
    for (int i = 0; i < 50000; ++i) {
        mesh.addTriangle(a, b, c);
        mesh.addTriangle(a, c, b);
    }
    mesh.computeNormals();
    EXPECT_EQ(6u, mesh.vertices()) << "two sides, each point once per side";
    for (std::size_t t = 0; t < mesh.indices.size() / 3; ++t)
        ASSERT_EQ(mesh.faceNormal(t), mesh.normal(mesh.indices[3 * t])) << "triangle " << t;
}

// A bumpy sheet of rows x columns points, cut in two along a fold that makes a crease,
// with texture coordinates and a seam column written twice: every rule of the smoothing
// has work to do at many points.
TestMesh foldedSheet(int rows, int columns) {
    TestMesh mesh;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const float fold = c < columns / 2 ? 0.0f : 1.5f * float(c - columns / 2);
            mesh.addPoint({float(c), float(r), fold + 0.2f * std::sin(float(r * 7 + c * 3))});
        }
    const auto at = [columns](int r, int c) { return static_cast<std::uint32_t>(r * columns + c); };
    for (std::uint32_t v = 0; v < mesh.points; ++v)
        mesh.texcoords.insert(mesh.texcoords.end(), {float(v % columns), float(v / columns)});
    // The seam: column 3 again, as new vertices of the same points.
    std::vector<std::uint32_t> seam(rows);
    for (int r = 0; r < rows; ++r) {
        const std::uint32_t p = at(r, 3);
        seam[r] = static_cast<std::uint32_t>(mesh.vertices());
        mesh.positions.insert(mesh.positions.end(),
                              {mesh.positions[3 * p], mesh.positions[3 * p + 1], mesh.positions[3 * p + 2]});
        mesh.texcoords.insert(mesh.texcoords.end(), {-1.0f, float(r)});
        mesh.vertexPoint.push_back(p);
    }
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            const std::uint32_t a = c == 3 ? seam[r] : at(r, c), d = c == 3 ? seam[r + 1] : at(r + 1, c);
            mesh.addQuad(a, at(r, c + 1), at(r + 1, c + 1), d);
        }
    mesh.addTriangle(at(0, 0), at(0, 1), at(0, 2)); // without area
    return mesh;
}

// The mesh with its points numbered in a scattered order (as a file may declare them),
// so a block's corners lie all over the index list.
TestMesh scatteredPoints(TestMesh mesh) {
    for (std::uint32_t& point : mesh.vertexPoint) point = (point * 7919u) % mesh.points;
    return mesh;
}

TEST(MeshNormals, HowTheWorkIsDividedChangesNothing) {
    // Against one thread gathering every corner at once: two threads, and corners
    // gathered a few at a time, give the same bits, splits and copies in the same order.
    struct Case {
        std::string name;
        TestMesh mesh;
        bool splits; // makes copies of vertices
    };
    const std::vector<Case> meshes = {
        {"cube", cube(), true},
        {"sphere", sphere(24, 32), false},
        {"folded sheet", foldedSheet(40, 30), true},
        {"scattered folded sheet", scatteredPoints(foldedSheet(40, 30)), true},
    };
    const NormalsWork ways[] = {{2, 0}, {1, 1}, {2, 1}, {1, 7}, {2, 64}, {2, 1000}};
    for (const auto& [name, mesh, splits] : meshes) {
        TestMesh serial = mesh;
        serial.computeNormals(kCreaseDegrees, NormalsWork{1, std::size_t{1} << 40});
        ASSERT_EQ(splits, serial.vertices() > mesh.vertices()) << name;
        for (const NormalsWork& work : ways) {
            TestMesh divided = mesh;
            divided.computeNormals(kCreaseDegrees, work);
            const std::string how = name + ", " + std::to_string(work.threads) + " thread(s), blocks of " +
                                    std::to_string(work.cornersPerBlock) + " corners";
            EXPECT_EQ(serial.normals, divided.normals) << how;
            EXPECT_EQ(serial.indices, divided.indices) << how;
            EXPECT_EQ(serial.positions, divided.positions) << how;
            EXPECT_EQ(serial.texcoords, divided.texcoords) << how;
        }
    }
}

} // namespace
