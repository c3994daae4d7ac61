#include "gpu/mesh_normals.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Groups at a point whose normals differ by less than about a degree face the same way.
constexpr double kSameDirection = 0.99985;
constexpr std::size_t kMaxDirections = 16;

struct Vec3 {
    double x = 0, y = 0, z = 0;
    Vec3& operator+=(const Vec3& other) {
        x += other.x;
        y += other.y;
        z += other.z;
        return *this;
    }
    double dot(const Vec3& other) const { return x * other.x + y * other.y + z * other.z; }
    double length() const { return std::sqrt(dot(*this)); }
};

// The state of one point's corners, kept from point to point so the arrays are reused.
class PointSmoother {
public:
    PointSmoother(const std::vector<float>& positions, std::vector<std::uint32_t>& indices,
                  const std::vector<std::uint32_t>& vertexPoint, double creaseDegrees)
        : positions_(positions), indices_(indices), vertexPoint_(vertexPoint),
          firstCopy_(positions.size() / 3), cosCrease_(std::cos(creaseDegrees * 3.14159265358979323846 / 180.0)) {}

    // Sets the normals of the vertices at one point, whose corners these are; splits a
    // vertex whose corners fall on different sides of a crease.
    void smooth(std::uint32_t point, const std::uint32_t* corners, std::size_t count, std::vector<float>& normals,
                std::vector<float>& copyNormals) {
        load(point, corners, count);
        joinAcrossSmoothEdges();
        sumNormals();
        assignVertices(corners, normals, copyNormals);
    }

    // Vertex copies made so far: the vertex each was copied from, in order, numbered
    // from the first number past the original vertices.
    const std::vector<std::uint32_t>& copiedVertex() const { return copiedVertex_; }

private:
    // The original vertex of a corner that may already have been moved to a copy.
    std::uint32_t original(std::uint32_t vertex) const {
        return vertex < firstCopy_ ? vertex : copiedVertex_[vertex - firstCopy_];
    }

    const float* position(std::size_t corner) const {
        return &positions_[3 * std::size_t{original(indices_[corner])}];
    }

    Vec3 triangleNormal(std::size_t triangle) const {
        const float* a = position(3 * triangle);
        const float* b = position(3 * triangle + 1);
        const float* c = position(3 * triangle + 2);
        const double ux = double{b[0]} - a[0], uy = double{b[1]} - a[1], uz = double{b[2]} - a[2];
        const double vx = double{c[0]} - a[0], vy = double{c[1]} - a[1], vz = double{c[2]} - a[2];
        return {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    }

    void load(std::uint32_t point, const std::uint32_t* corners, std::size_t count) {
        count_ = count;
        faceNormal_.resize(count);
        faceLength_.resize(count);
        parent_.resize(count);
        edges_.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t triangle = corners[i] / 3;
            const std::size_t slot = corners[i] % 3;
            faceNormal_[i] = triangleNormal(triangle);
            faceLength_[i] = faceNormal_[i].length();
            parent_[i] = static_cast<std::uint32_t>(i);
            // The triangle's two edges at this point, named by the point at their far end.
            for (const std::size_t other : {(slot + 1) % 3, (slot + 2) % 3}) {
                const std::uint32_t far = vertexPoint_[original(indices_[3 * triangle + other])];
                if (far != point) edges_.push_back(std::uint64_t{far} << 32 | i);
            }
        }
    }

    std::uint32_t root(std::uint32_t i) {
        while (parent_[i] != i) {
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }

    // Triangles on one edge (the same far point) are next to each other once sorted.
    // Usually two; where more meet (a non-manifold edge, or a face written twice), each
    // joins the first of the edge's earlier triangles within the crease angle of it,
    // which are at most a dozen (pairwise more than the angle apart). Triangles without
    // area (a fan or ear over a straight row of corners makes them) have no direction:
    // they join each other, and the triangles on either side of them are smoothed
    // together as if they shared the edge.
    void joinAcrossSmoothEdges() {
        std::sort(edges_.begin(), edges_.end());
        links_.clear();
        for (std::size_t begin = 0, end = 0; begin < edges_.size(); begin = end) {
            for (end = begin + 1; end < edges_.size() && edges_[end] >> 32 == edges_[begin] >> 32;) ++end;
            if (end - begin < 2) continue;
            seeds_.clear();
            std::uint32_t withoutArea = kNone;
            for (std::size_t e = begin; e < end; ++e) {
                const auto i = static_cast<std::uint32_t>(edges_[e]);
                if (!(faceLength_[i] > 0)) {
                    if (withoutArea == kNone) withoutArea = i;
                    else join(i, withoutArea);
                    continue;
                }
                joinFirstWithinCrease(i);
            }
            if (withoutArea != kNone)
                for (const std::uint32_t seed : seeds_) links_.push_back({withoutArea, seed});
        }
        if (links_.empty()) return;
        for (auto& link : links_) link.first = root(link.first);
        std::sort(links_.begin(), links_.end());
        for (std::size_t begin = 0, end = 0; begin < links_.size(); begin = end) {
            for (end = begin + 1; end < links_.size() && links_[end].first == links_[begin].first;) ++end;
            seeds_.clear();
            for (std::size_t k = begin; k < end; ++k) joinFirstWithinCrease(links_[k].second);
        }
    }

    void join(std::uint32_t i, std::uint32_t j) { parent_[root(i)] = root(j); }

    // Joins corner i to the first of seeds_ within the crease angle, or adds it to them.
    void joinFirstWithinCrease(std::uint32_t i) {
        for (const std::uint32_t seed : seeds_) {
            if (faceNormal_[i].dot(faceNormal_[seed]) >= cosCrease_ * faceLength_[i] * faceLength_[seed]) {
                join(i, seed);
                return;
            }
        }
        seeds_.push_back(i);
    }

    // Corners of triangles without area (ear-clipping a straight row of corners makes
    // them) join the point's largest group, so they split no vertex; at a point of such
    // triangles alone they form one group.
    void sumNormals() {
        groupSum_.assign(count_, Vec3{});
        total_ = Vec3{};
        for (std::uint32_t i = 0; i < count_; ++i) {
            groupSum_[root(i)] += faceNormal_[i];
            total_ += faceNormal_[i];
        }
        mergeSameFacingGroups();
        std::uint32_t largest = kNone;
        double largestLength = 0;
        for (std::uint32_t i = 0; i < count_; ++i) {
            const double length = groupSum_[i].length();
            if (parent_[i] == i && faceLength_[i] > 0 && length > largestLength) {
                largest = i;
                largestLength = length;
            }
        }
        for (std::uint32_t i = 0; i < count_; ++i) {
            if (faceLength_[i] > 0) continue;
            if (largest == kNone) largest = root(i);
            else parent_[i] = largest;
        }
    }

    // Groups no shared edge joins but facing the same way are one surface seen in
    // pieces: at a T-junction an edge of one face runs past a corner of the next, and a
    // file may write its faces twice. Merged, they split no vertex. Only the first few
    // directions are kept to compare with, so a point of a great many faces stays cheap.
    void mergeSameFacingGroups() {
        seeds_.clear();
        for (std::uint32_t i = 0; i < count_; ++i) {
            if (parent_[i] != i) continue;
            const double length = groupSum_[i].length();
            if (!(length > 0)) continue;
            bool merged = false;
            for (const std::uint32_t seed : seeds_) {
                if (groupSum_[i].dot(groupSum_[seed]) >= kSameDirection * length * groupSum_[seed].length()) {
                    parent_[i] = seed;
                    groupSum_[seed] += groupSum_[i];
                    merged = true;
                    break;
                }
            }
            if (!merged && seeds_.size() < kMaxDirections) seeds_.push_back(i);
        }
    }

    void unitNormal(std::uint32_t group, float* out) const {
        Vec3 sum = groupSum_[group];
        double length = sum.length();
        if (!(length > 0)) {
            sum = total_;
            length = sum.length();
        }
        if (!(length > 0) || !std::isfinite(length)) {
            out[0] = out[1] = out[2] = 0.0f;
            return;
        }
        out[0] = static_cast<float>(sum.x / length);
        out[1] = static_cast<float>(sum.y / length);
        out[2] = static_cast<float>(sum.z / length);
    }

    // Corners sorted by vertex, then by smoothing group: a vertex keeps its first group,
    // and each further group gets a copy of it (one copy per vertex and group).
    void assignVertices(const std::uint32_t* corners, std::vector<float>& normals, std::vector<float>& copyNormals) {
        order_.clear();
        bool oneGroup = true;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::uint32_t vertex = indices_[corners[i]];
            order_.push_back({vertex, root(static_cast<std::uint32_t>(i)), corners[i]});
            oneGroup = oneGroup && order_.back().group == order_.front().group;
        }
        // Most points of a smooth surface: one group, nothing to split or sort.
        if (oneGroup) {
            float normal[3];
            unitNormal(order_.front().group, normal);
            for (const Corner& corner : order_) std::copy(normal, normal + 3, &normals[3 * std::size_t{corner.vertex}]);
            return;
        }
        std::sort(order_.begin(), order_.end(), [](const Corner& a, const Corner& b) {
            return a.vertex != b.vertex ? a.vertex < b.vertex : a.group < b.group;
        });
        std::uint32_t target = kNone;
        for (std::size_t k = 0; k < order_.size(); ++k) {
            const Corner& corner = order_[k];
            const bool newVertex = k == 0 || corner.vertex != order_[k - 1].vertex;
            const bool newGroup = newVertex || corner.group != order_[k - 1].group;
            if (newVertex) {
                target = corner.vertex;
                unitNormal(corner.group, &normals[3 * std::size_t{target}]);
            } else if (newGroup && firstCopy_ + copiedVertex_.size() < kNone) {
                target = static_cast<std::uint32_t>(firstCopy_ + copiedVertex_.size());
                copiedVertex_.push_back(corner.vertex);
                copyNormals.resize(copyNormals.size() + 3);
                unitNormal(corner.group, &copyNormals[copyNormals.size() - 3]);
            }
            indices_[corner.index] = target;
        }
    }

    struct Corner {
        std::uint32_t vertex;
        std::uint32_t group;
        std::uint32_t index; // into the index list
    };

    const std::vector<float>& positions_;
    std::vector<std::uint32_t>& indices_;
    const std::vector<std::uint32_t>& vertexPoint_;
    const std::size_t firstCopy_;
    const double cosCrease_;
    std::vector<std::uint32_t> copiedVertex_;

    std::size_t count_ = 0;
    std::vector<Vec3> faceNormal_; // per corner: its triangle's normal, twice its area long
    std::vector<double> faceLength_;
    std::vector<std::uint32_t> parent_;   // per corner: union-find of smoothing groups
    std::vector<std::uint64_t> edges_;    // far point << 32 | corner
    std::vector<std::uint32_t> seeds_;    // per edge: corners of triangles not yet joined
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links_; // (corner without area, corner beside it)
    std::vector<Vec3> groupSum_;          // per group root
    Vec3 total_;
    std::vector<Corner> order_;
};

} // namespace

void computeCreasedNormals(std::vector<float>& positions, std::vector<float>& texcoords,
                           std::vector<std::uint32_t>& indices, const std::vector<std::uint32_t>& vertexPoint,
                           std::uint32_t pointCount, std::vector<float>& normals, double creaseDegrees) {
    const std::size_t vertexCount = positions.size() / 3;
    normals.assign(3 * vertexCount, 0.0f);
    if (indices.size() >= kNone) return; // beyond what the corner lists can number

    // The corners at each point, point by point: start[p] .. start[p + 1] in corners.
    std::vector<std::uint32_t> start(std::size_t{pointCount} + 1, 0);
    for (const std::uint32_t vertex : indices) ++start[std::size_t{vertexPoint[vertex]} + 1];
    for (std::size_t p = 0; p < pointCount; ++p) start[p + 1] += start[p];
    std::vector<std::uint32_t> corners(indices.size());
    for (std::size_t c = 0; c < indices.size(); ++c) corners[start[vertexPoint[indices[c]]]++] = static_cast<std::uint32_t>(c);
    for (std::size_t p = pointCount; p > 0; --p) start[p] = start[p - 1];
    start[0] = 0;

    PointSmoother smoother(positions, indices, vertexPoint, creaseDegrees);
    std::vector<float> copyNormals;
    for (std::uint32_t p = 0; p < pointCount; ++p) {
        if (start[p] == start[p + 1]) continue;
        smoother.smooth(p, &corners[start[p]], start[p + 1] - start[p], normals, copyNormals);
    }
    corners = {};
    start = {};
    const std::vector<std::uint32_t>& copiedVertex = smoother.copiedVertex();
    if (copiedVertex.empty()) return;

    const std::size_t total = vertexCount + copiedVertex.size();
    positions.reserve(3 * total);
    for (const std::uint32_t vertex : copiedVertex) {
        for (int k = 0; k < 3; ++k) positions.push_back(positions[3 * std::size_t{vertex} + k]);
    }
    if (!texcoords.empty()) {
        texcoords.reserve(2 * total);
        for (const std::uint32_t vertex : copiedVertex) {
            for (int k = 0; k < 2; ++k) texcoords.push_back(texcoords[2 * std::size_t{vertex} + k]);
        }
    }
    normals.insert(normals.end(), copyNormals.begin(), copyNormals.end());
}
