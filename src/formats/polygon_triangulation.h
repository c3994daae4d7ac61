#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How a face of more than three corners was split into triangles.
enum class FaceShape {
    Convex, // the fan from its first corner: (0, k-1, k), k = 2 .. n-1
    Shaped, // non-convex and simple: triangles covering exactly its own area
    Fanned  // self-intersecting, degenerate or too large to shape: the fan, as a fallback
};

// Faces of more corners than this are fanned without a look at their shape. Shaping a
// face costs up to the square of its corners; real non-convex faces (floor plans, rings
// written as one face, lettering) stay far below, and a hostile file of huge tangled
// faces stays within about a second per megabyte.
constexpr std::size_t kMaxShapedCorners = 1024;

// Splits polygon faces into triangles; holds the scratch memory one face needs, so a
// parse reuses it from face to face. No GL is involved.
//
// A face is projected onto its best-fit plane (the axis plane facing Newell's normal most
// squarely, which keeps the coordinates exact). A convex face keeps the fan. A
// non-convex face with one reflex corner that sees the whole face from there (an L, a
// notch, a dented quad: most of them) gets the fan from that corner; any other is checked
// for self-intersection and, when it is simple, ear-clipped.
// Why an ear-clipper of our own rather than GLU's tessellator: GLU passes the same
// fixtures (a ring written as one face, a star) but takes 8 to 10 microseconds for a
// face of 4 to 8 corners and 17 ms for one of 1024, against the OBJ load's budget of well
// under a microsecond a face; and it computes every self-intersection of a tangled face,
// which a hostile face can make quadratic in number and memory. Ear-clipping only the
// faces shown simple keeps the work bounded and allocation-free after warm-up.
//
// "Simple" allows what modellers write for a face with a hole: a bridge edge walked
// once each way (the keyhole), and corners that coincide where the boundary touches
// itself. Points equal to a triangle's corner never block an ear, so a keyhole clips
// cleanly.
class PolygonTriangulator {
public:
    // xyz holds n >= 3 corners, x, y, z each, finite. Appends triangles as corner numbers
    // 0 .. n-1 to triangles, three per triangle, in the face's own winding: n - 2 of them,
    // using every corner, whatever the shape.
    FaceShape triangulate(const float* xyz, std::size_t n, std::vector<std::uint32_t>& triangles);

private:
    FaceShape shapeNonConvex(std::vector<std::uint32_t>& triangles);
    bool fanFromLoneReflexCorner(std::vector<std::uint32_t>& triangles) const;
    bool isSimple();
    bool clipEars(std::vector<std::uint32_t>& triangles);
    bool isEar(std::uint32_t corner) const;
    double turn(std::uint32_t a, std::uint32_t b, std::uint32_t c) const;

    std::size_t n_ = 0;
    std::vector<double> u_, v_; // the projected corners
    bool sweepV_ = false;       // the axis the edges overlap less on: v, else u
    // Ear-clipping state: the ring of corners left, and the reflex corners among them.
    std::vector<std::uint32_t> prev_, next_;
    std::vector<std::uint32_t> reflex_; // sorted along the sweep axis
    std::vector<unsigned char> isReflex_, removed_;
    std::vector<std::uint32_t> queue_;
    // Self-intersection sweep.
    std::vector<std::uint32_t> edges_, active_;
};

// The fan of an n-corner face, appended as corner numbers.
void appendFan(std::size_t n, std::vector<std::uint32_t>& triangles);
