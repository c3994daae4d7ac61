// Polygon faces into triangles, without GL: convex faces keep the fan, non-convex simple
// faces are covered exactly by their triangles, self-intersecting and degenerate ones
// fall back to the fan.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "formats/polygon_triangulation.h"

namespace {

using Point = std::array<double, 3>;
using Polygon = std::vector<Point>;

Point sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point cross(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Point& a) { return std::sqrt(dot(a, a)); }

// Twice the face's vector area (Newell's normal): its length is twice the area of a
// planar face, walked round in its own winding.
Point newell(const Polygon& polygon) {
    Point sum{0, 0, 0};
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point c = cross(polygon[i], polygon[(i + 1) % polygon.size()]);
        for (int k = 0; k < 3; ++k) sum[k] += c[k];
    }
    return sum;
}

std::vector<float> flatten(const Polygon& polygon) {
    std::vector<float> xyz;
    for (const Point& p : polygon)
        for (double c : p) xyz.push_back(static_cast<float>(c));
    return xyz;
}

// The polygon as the triangulator sees it: float corners.
Polygon asFloats(const Polygon& polygon) {
    Polygon rounded;
    for (const Point& p : polygon) rounded.push_back({double(float(p[0])), double(float(p[1])), double(float(p[2]))});
    return rounded;
}

struct Result {
    FaceShape shape;
    std::vector<std::uint32_t> triangles;
};

Result triangulate(const Polygon& polygon) {
    static PolygonTriangulator triangulator; // reused, as the parser reuses it
    Result result;
    const std::vector<float> xyz = flatten(polygon);
    result.shape = triangulator.triangulate(xyz.data(), polygon.size(), result.triangles);
    return result;
}

std::vector<std::uint32_t> fan(std::size_t n) {
    std::vector<std::uint32_t> triangles;
    appendFan(n, triangles);
    return triangles;
}

// 2D points in the plane z = 0.
Polygon flat(std::initializer_list<std::array<double, 2>> points) {
    Polygon polygon;
    for (const auto& p : points) polygon.push_back({p[0], p[1], 0});
    return polygon;
}

// Turns and moves a polygon into a slanted plane far from the origin, so no axis plane
// is the face's own.
Polygon placed(const Polygon& polygon, double angle = 0.7) {
    Polygon moved;
    const double c = std::cos(angle), s = std::sin(angle);
    for (const Point& p : polygon) {
        // About x by angle, then about z by angle / 2, then away.
        const double y1 = c * p[1] - s * p[2], z1 = s * p[1] + c * p[2];
        const double c2 = std::cos(angle / 2), s2 = std::sin(angle / 2);
        moved.push_back({c2 * p[0] - s2 * y1 + 40, s2 * p[0] + c2 * y1 - 25, z1 + 13});
    }
    return moved;
}

// Winding number of the 2D point (x, y) about the polygon in the plane z = 0; a point on
// the boundary counts as inside.
bool insideOrOn(const Polygon& polygon, double x, double y) {
    int winding = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % polygon.size()];
        const double side = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
        const bool between = std::min(a[0], b[0]) - 1e-9 <= x && x <= std::max(a[0], b[0]) + 1e-9 &&
                             std::min(a[1], b[1]) - 1e-9 <= y && y <= std::max(a[1], b[1]) + 1e-9;
        if (std::fabs(side) <= 1e-9 * (1 + length(sub(b, a))) && between) return true;
        if (a[1] <= y) {
            if (b[1] > y && side > 0) ++winding;
        } else if (b[1] <= y && side < 0) {
            --winding;
        }
    }
    return winding != 0;
}

// What a true-shape triangulation must be: n - 2 triangles using every corner, each
// turning the face's way, together covering exactly the face's area (and, for a face in
// the plane z = 0, each inside it).
void expectCoversExactly(const Polygon& polygon, const Result& result, const std::string& label) {
    SCOPED_TRACE(label);
    const Polygon corners = asFloats(polygon);
    const std::size_t n = corners.size();
    ASSERT_EQ(3 * (n - 2), result.triangles.size());
    std::vector<bool> used(n, false);
    const Point normal = newell(corners);
    const double faceArea = length(normal) / 2;
    double sum = 0;
    for (std::size_t t = 0; t < result.triangles.size(); t += 3) {
        const std::uint32_t a = result.triangles[t], b = result.triangles[t + 1], c = result.triangles[t + 2];
        ASSERT_LT(std::max({a, b, c}), n);
        used[a] = used[b] = used[c] = true;
        const Point area = cross(sub(corners[b], corners[a]), sub(corners[c], corners[a]));
        EXPECT_GE(dot(area, normal), -1e-9 * faceArea * length(normal))
            << "triangle " << t / 3 << " turns the other way";
        sum += length(area) / 2;
        if (polygon[0][2] == 0 && polygon[1][2] == 0) {
            for (const auto& [x, y] :
                 {std::pair{(corners[a][0] + corners[b][0] + corners[c][0]) / 3,
                            (corners[a][1] + corners[b][1] + corners[c][1]) / 3},
                  std::pair{(corners[a][0] + corners[b][0]) / 2, (corners[a][1] + corners[b][1]) / 2},
                  std::pair{(corners[b][0] + corners[c][0]) / 2, (corners[b][1] + corners[c][1]) / 2},
                  std::pair{(corners[c][0] + corners[a][0]) / 2, (corners[c][1] + corners[a][1]) / 2}})
                EXPECT_TRUE(insideOrOn(corners, x, y))
                    << "triangle " << t / 3 << " reaches outside at " << x << " " << y;
        }
    }
    for (std::size_t i = 0; i < n; ++i) EXPECT_TRUE(used[i]) << "corner " << i;
    EXPECT_NEAR(faceArea, sum, 1e-6 * faceArea) << "the triangles' area is the face's";
}

double fanArea(const Polygon& polygon) {
    double sum = 0;
    for (std::size_t k = 2; k < polygon.size(); ++k)
        sum += length(cross(sub(polygon[k - 1], polygon[0]), sub(polygon[k], polygon[0]))) / 2;
    return sum;
}

// A square ring written as one face: the outer square counter-clockwise, a bridge to the
// hole, the hole clockwise, and back over the bridge.
Polygon squareRing() { return flat({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}}); }

// A round ring of the same kind, as modellers export a washer: segments corners a circle.
Polygon roundRing(int segments, double outer, double inner) {
    Polygon ring;
    for (int i = 0; i <= segments; ++i) {
        const double a = 2 * M_PI * (i % segments) / segments;
        ring.push_back({outer * std::cos(a), outer * std::sin(a), 0});
    }
    for (int i = 0; i <= segments; ++i) {
        const double a = -2 * M_PI * (i % segments) / segments;
        ring.push_back({inner * std::cos(a), inner * std::sin(a), 0});
    }
    return ring;
}

// A star of the given number of points, its boundary alternating between two radii.
Polygon star(int points, double outer, double inner) {
    Polygon polygon;
    for (int i = 0; i < 2 * points; ++i) {
        const double a = M_PI * i / points + 0.1;
        const double r = i % 2 == 0 ? outer : inner;
        polygon.push_back({r * std::cos(a), r * std::sin(a), 0});
    }
    return polygon;
}

TEST(PolygonTriangulation, ConvexFacesKeepTheFan) {
    const std::vector<std::pair<std::string, Polygon>> cases = {
        {"a square", flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}})},
        {"a square turned the other way", flat({{0, 0}, {0, 1}, {1, 1}, {1, 0}})},
        {"a slanted quad far away", placed(flat({{0, 0}, {3, 0}, {3.5, 2}, {0, 1}}))},
        {"a regular 12-gon", star(6, 1, 1)},
        {"corners in a straight row", flat({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}})},
        {"a repeated corner", flat({{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}})},
        // Written with six decimals, a straight row bends a little either way.
        {"a row bent by rounding",
         flat({{0, 0}, {0.008333, 0}, {0.016667, 0.0000004}, {0.025, 0}, {0.025, 1}, {0, 1}})},
        {"a gently non-planar quad", {{0, 0, 0}, {1, 0, 0.05}, {1, 1, 0}, {0, 1, 0.05}}},
    };
    for (const auto& [label, polygon] : cases) {
        const Result result = triangulate(polygon);
        EXPECT_EQ(FaceShape::Convex, result.shape) << label;
        EXPECT_EQ(fan(polygon.size()), result.triangles) << label;
    }
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}),
              triangulate(flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}})).triangles);
}

TEST(PolygonTriangulation, NonConvexFacesAreCoveredExactlyByTheirTriangles) {
    const std::vector<std::pair<std::string, Polygon>> cases = {
        {"a ring written as one face", squareRing()},
        {"a round ring of 32 segments", roundRing(32, 2, 1)},
        {"a thin round ring of 200 segments", roundRing(200, 10, 9.5)},
        {"a five-pointed star", star(5, 2, 0.8)},
        {"a 40-pointed star", star(40, 3, 1)},
        {"a dart", flat({{0, 0}, {2, 1}, {0, 2}, {0.5, 1}})},
        {"an L", flat({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}})},
        {"a comb", flat({{0, 0},
                         {7, 0},
                         {7, 3},
                         {6, 3},
                         {6, 1},
                         {5, 1},
                         {5, 3},
                         {4, 3},
                         {4, 1},
                         {3, 1},
                         {3, 3},
                         {2, 3},
                         {2, 1},
                         {1, 1},
                         {1, 3},
                         {0, 3}})},
        {"a U with a straight row in its floor",
         flat({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}})},
        {"a clockwise L", flat({{0, 3}, {1, 3}, {1, 1}, {3, 1}, {3, 0}, {0, 0}})},
    };
    for (const auto& [label, polygon] : cases) {
        for (const bool slanted : {false, true}) {
            const Polygon face = slanted ? placed(polygon) : polygon;
            const Result result = triangulate(face);
            EXPECT_EQ(FaceShape::Shaped, result.shape) << label;
            expectCoversExactly(face, result, label + (slanted ? ", slanted" : ""));
        }
    }
    // The fan is what the editor drew before: a ring's fan covers the hole and much more.
    const Polygon ring = squareRing();
    EXPECT_GT(fanArea(ring), 1.3 * length(newell(ring)) / 2);
    const Polygon round = roundRing(32, 2, 1);
    EXPECT_GT(fanArea(round), 1.5 * length(newell(round)) / 2);
}

TEST(PolygonTriangulation, ManyRandomSimpleFacesAreCoveredExactly) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int shaped = 0;
    for (int round = 0; round < 400; ++round) {
        // Star-shaped about the origin, so simple: corners at increasing angles, random radii.
        const int n = 4 + static_cast<int>(random() % 60);
        Polygon polygon;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * (i + 0.8 * unit(random)) / n;
            const double r = 0.2 + 3 * unit(random);
            polygon.push_back({r * std::cos(a), r * std::sin(a), 0});
        }
        const Polygon face = round % 2 == 0 ? polygon : placed(polygon, unit(random) * 3);
        const Result result = triangulate(face);
        ASSERT_NE(FaceShape::Fanned, result.shape) << "round " << round;
        if (result.shape == FaceShape::Convex) {
            EXPECT_EQ(fan(n), result.triangles);
            continue;
        }
        ++shaped;
        expectCoversExactly(face, result, "round " + std::to_string(round));
    }
    EXPECT_GT(shaped, 300);
}

TEST(PolygonTriangulation, SelfIntersectingAndDegenerateFacesFallBackToTheFan) {
    std::vector<std::pair<std::string, Polygon>> cases = {
        {"a pentagram", flat({{0, 1}, {0.588, -0.809}, {-0.951, 0.309}, {0.951, 0.309}, {-0.588, -0.809}})},
        {"a bow tie", flat({{0, 0}, {1, 1}, {1, 0}, {0, 1}})},
        {"an L whose last edge crosses its first", flat({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {2, -1}})},
        {"a figure of eight with lobes of unequal size", flat({{0, 0}, {2, 2}, {2, 0}, {-1, 3}, {-1, 0}})},
        {"an edge walked twice the same way", flat({{0, 0}, {2, 0}, {2, 2}, {0, 0}, {2, 0}, {1, -1}})},
        {"a corner on another edge", flat({{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}})},
        {"all corners in one line", flat({{0, 0}, {1, 0}, {3, 0}, {2, 0}})},
        {"all corners in one point", flat({{1, 1}, {1, 1}, {1, 1}, {1, 1}})},
        {"a spike folding back on itself", flat({{0, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 4}, {1, 1}, {0, 2}})},
    };
    // One reflex corner at the centre of a spiral that goes round more than once: every
    // triangle of the fan from it turns left, but they overlap.
    Polygon spiral{{0, 0, 0}};
    for (int k = 0; k < 7; ++k) {
        const double angle = k * 100.0 * 3.14159265358979 / 180;
        spiral.push_back({(10 + k) * std::cos(angle), (10 + k) * std::sin(angle), 0});
    }
    cases.push_back({"a spiral round its one reflex corner", spiral});
    // A zigzag closed by one long edge that crosses every tooth, beyond the size limit.
    Polygon zigzag;
    for (int i = 0; i < 2000; ++i) zigzag.push_back({double(i), double(i % 7), 0});
    cases.push_back({"a 2000-corner zigzag", zigzag});
    zigzag.resize(300);
    cases.push_back({"a 300-corner zigzag", zigzag});
    for (const auto& [label, polygon] : cases) {
        const Result result = triangulate(polygon);
        EXPECT_EQ(FaceShape::Fanned, result.shape) << label;
        EXPECT_EQ(fan(polygon.size()), result.triangles) << label;
    }
}

TEST(PolygonTriangulation, FacesBeyondTheLimitAreFannedUnlooked) {
    Polygon big = roundRing(kMaxShapedCorners / 2, 2, 1); // two corners past the limit
    ASSERT_GT(big.size(), kMaxShapedCorners);
    EXPECT_EQ(FaceShape::Fanned, triangulate(big).shape);
    Polygon within = roundRing(kMaxShapedCorners / 2 - 1, 2, 1);
    ASSERT_LE(within.size(), kMaxShapedCorners);
    const Result result = triangulate(within);
    EXPECT_EQ(FaceShape::Shaped, result.shape);
    expectCoversExactly(within, result, "a ring at the limit");
}

} // namespace
