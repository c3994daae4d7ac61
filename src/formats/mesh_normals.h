#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Faces that meet at a larger angle than this between their normals meet at a crease.
constexpr double kCreaseDegrees = 60.0;

// Gives every vertex of an indexed triangle mesh a unit normal, for meshes whose file
// gave none (or not at every corner). No GL is involved.
//
// positions holds x, y, z and texcoords u, v (or nothing) per vertex; indices three per
// triangle. vertexPoint says for each vertex which point it stands at (below pointCount):
// vertices of one point share its position and differ in texture coordinates only, so a
// texture seam does not show in the shading. Triangles meet along an edge when they
// share two points.
//
// Around each point the triangles are smoothed together across every edge they share
// where their normals differ by at most creaseDegrees; across a sharper edge they are
// not. A corner's normal is the area-weighted sum of the normals of the triangles it is
// smoothed with, normalized: so a cube gets its six flat directions and a sphere smooth
// ones. Where a vertex serves triangles on both sides of a crease it is split: the copy
// (same position, same texture coordinates) goes after the last vertex and the corners
// on the other side are moved to it. Groups at a point that no shared edge joins but
// that face the same way (within about a degree: a T-junction, faces written twice) are
// one group. A corner of a triangle without area joins the
// largest group at its point, so it splits nothing; at a point with none other it gets
// (0, 0, 0), which the editor's shader draws unlit.
//
// Cost: linear in the corners, apart from sorting the edges around each point; where
// many triangles share one edge, each is compared with at most a dozen of them. Memory
// beside the normals: one integer per point, and the corners of a block of points at a
// time (all of them only for a mesh whose points are numbered with no regard to its
// faces); on two threads, each corner moved to a copy holds a pair of integers until
// both halves are done.
//
// The result does not depend on how the work is divided (NormalsWork): to the bit, the
// same vertices, copies and normals come out.
struct NormalsWork {
    int threads = 0;                 // 1 or 2; 0 for two on a mesh large enough to gain from them
    std::size_t cornersPerBlock = 0; // the points' corners are gathered about this many at a time; 0 for the default
};
void computeCreasedNormals(std::vector<float>& positions, std::vector<float>& texcoords,
                           std::vector<std::uint32_t>& indices, const std::vector<std::uint32_t>& vertex_point,
                           std::uint32_t point_count, std::vector<float>& normals,
                           double crease_degrees = kCreaseDegrees, const NormalsWork& work = {});
