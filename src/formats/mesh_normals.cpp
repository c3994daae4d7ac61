#include "formats/mesh_normals.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <limits>
#include <utility>

#include "formats/editor_constants.h"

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
    // With deferIndexWrites the index list is only read, and the corners moved to copies
    // are kept in rewrites() instead: another thread may be reading the same triangles.
    PointSmoother(const std::vector<float>& positions, std::vector<std::uint32_t>& indices,
                  const std::vector<std::uint32_t>& vertex_point, double crease_degrees, bool defer_index_writes)
        : positions_(positions), indices_(indices), vertexPoint_(vertex_point), firstCopy_(positions.size() / 3),
          cosCrease_(std::cos(crease_degrees * kPi / 180.0)), deferIndexWrites_(defer_index_writes) {}

    // Sets the normals of the vertices at one point, whose corners these are; splits a
    // vertex whose corners fall on different sides of a crease.
    void smooth(std::uint32_t point, const std::uint32_t* corners, std::size_t count, std::vector<float>& normals) {
        load(point, corners, count);
        joinAcrossSmoothEdges();
        sumNormals();
        assignVertices(corners, normals);
    }

    // Vertex copies made so far: the vertex each was copied from, in order, numbered
    // from the first number past the original vertices.
    const std::vector<std::uint32_t>& copiedVertex() const { return copiedVertex_; }
    // Their normals, x, y, z each.
    const std::vector<float>& copyNormals() const { return copyNormals_; }
    // With deferIndexWrites: (index, copy) for every corner moved to a copy.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& rewrites() const { return rewrites_; }

    // The original vertex of a corner that may already have been moved to a copy.
    std::uint32_t original(std::uint32_t vertex) const {
        return vertex < firstCopy_ ? vertex : copiedVertex_[vertex - firstCopy_];
    }

private:
    const float* position(std::size_t corner) const { return &positions_[3 * std::size_t{original(indices_[corner])}]; }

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
        anyWithoutArea_ = false;
        // The other two corners of a corner's triangle, without a division each.
        static constexpr std::size_t kNext[3] = {1, 2, 0}, kAfterNext[3] = {2, 0, 1};
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t triangle = corners[i] / 3;
            const std::size_t slot = corners[i] - 3 * triangle;
            faceNormal_[i] = triangleNormal(triangle);
            faceLength_[i] = faceNormal_[i].length();
            anyWithoutArea_ = anyWithoutArea_ || !(faceLength_[i] > 0);
            parent_[i] = static_cast<std::uint32_t>(i);
            // The triangle's two edges at this point, named by the point at their far end.
            for (const std::size_t other : {kNext[slot], kAfterNext[slot]}) {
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
            std::uint32_t without_area = kNone;
            for (std::size_t e = begin; e < end; ++e) {
                const auto i = static_cast<std::uint32_t>(edges_[e]);
                if (!(faceLength_[i] > 0)) {
                    if (without_area == kNone)
                        without_area = i;
                    else
                        join(i, without_area);
                    continue;
                }
                joinFirstWithinCrease(i);
            }
            if (without_area != kNone)
                for (const std::uint32_t seed : seeds_) links_.push_back({without_area, seed});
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
        std::uint32_t groups = 0;
        for (std::uint32_t i = 0; i < count_; ++i) {
            groupSum_[root(i)] += faceNormal_[i];
            total_ += faceNormal_[i];
            groups += parent_[i] == i ? 1 : 0;
        }
        // Most points of a smooth surface: one group, and every triangle has an area.
        if (groups > 1) mergeSameFacingGroups();
        if (!anyWithoutArea_) return;
        std::uint32_t largest = kNone;
        double largest_length = 0;
        for (std::uint32_t i = 0; i < count_; ++i) {
            if (parent_[i] != i || !(faceLength_[i] > 0)) continue;
            const double length = groupSum_[i].length();
            if (length > largest_length) {
                largest = i;
                largest_length = length;
            }
        }
        for (std::uint32_t i = 0; i < count_; ++i) {
            if (faceLength_[i] > 0) continue;
            if (largest == kNone)
                largest = root(i);
            else
                parent_[i] = largest;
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
    void assignVertices(const std::uint32_t* corners, std::vector<float>& normals) {
        order_.clear();
        bool one_group = true;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::uint32_t vertex = indices_[corners[i]];
            order_.push_back({vertex, root(static_cast<std::uint32_t>(i)), corners[i]});
            one_group = one_group && order_.back().group == order_.front().group;
        }
        // Most points of a smooth surface: one group, nothing to split or sort.
        if (one_group) {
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
            const bool new_vertex = k == 0 || corner.vertex != order_[k - 1].vertex;
            const bool new_group = new_vertex || corner.group != order_[k - 1].group;
            if (new_vertex) {
                target = corner.vertex;
                unitNormal(corner.group, &normals[3 * std::size_t{target}]);
            } else if (new_group && firstCopy_ + copiedVertex_.size() < kNone) {
                target = static_cast<std::uint32_t>(firstCopy_ + copiedVertex_.size());
                copiedVertex_.push_back(corner.vertex);
                copyNormals_.resize(copyNormals_.size() + 3);
                unitNormal(corner.group, &copyNormals_[copyNormals_.size() - 3]);
            }
            if (target == corner.vertex) continue;
            if (deferIndexWrites_)
                rewrites_.push_back({corner.index, target});
            else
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
    const bool deferIndexWrites_;
    std::vector<std::uint32_t> copiedVertex_;
    std::vector<float> copyNormals_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rewrites_;

    std::size_t count_ = 0;
    std::vector<Vec3> faceNormal_; // per corner: its triangle's normal, twice its area long
    std::vector<double> faceLength_;
    bool anyWithoutArea_ = false;
    std::vector<std::uint32_t> parent_;                          // per corner: union-find of smoothing groups
    std::vector<std::uint64_t> edges_;                           // far point << 32 | corner
    std::vector<std::uint32_t> seeds_;                           // per edge: corners of triangles not yet joined
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links_; // (corner without area, corner beside it)
    std::vector<Vec3> groupSum_;                                 // per group root
    Vec3 total_;
    std::vector<Corner> order_;
};

// Where the corners of each point are, without a list of all of them at once: the
// points go in blocks of a power of two, and a block's list of corners is gathered just
// before its points are smoothed, from the part of the index list its corners lie in.
// Meshes number their points roughly in the order their faces use them, so those parts
// are short, and the lists take a few hundred kilobytes where one of every corner
// would take as much as the index list itself.
struct PointBlocks {
    std::vector<std::uint32_t> start; // per point: where its corners start in the order of points; one more at the end
    unsigned shift = 0;               // point p is in block p >> shift
    std::vector<std::uint32_t> low, high; // per block: the range of corner numbers its corners lie in
    std::uint32_t points = 0;

    std::uint32_t blockCount() const { return static_cast<std::uint32_t>(low.size()); }
    std::uint32_t firstPoint(std::uint32_t block) const {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{block} << shift, points));
    }
};

// Blocks of about this many corners keep a block's lists in the processor's cache.
constexpr std::size_t kCornersPerBlock = 1 << 16;
// Where the blocks' ranges add up to more passes over the index list than this (points
// numbered with no regard to the faces), one block takes every point.
constexpr std::size_t kMaxPasses = 4;

PointBlocks countCorners(const std::vector<std::uint32_t>& indices, const std::vector<std::uint32_t>& vertex_point,
                         std::uint32_t point_count, std::size_t corners_per_block) {
    PointBlocks blocks;
    blocks.points = point_count;
    // Below the index count, which is below 2^32, the product cannot overflow.
    const std::size_t points_per_block =
        corners_per_block >= indices.size()
            ? point_count
            : std::max<std::size_t>(1, std::uint64_t{point_count} * corners_per_block / indices.size());
    while (blocks.shift < 31 && (std::size_t{1} << (blocks.shift + 1)) <= points_per_block) ++blocks.shift;
    const std::size_t block_count = ((std::size_t{point_count} - 1) >> blocks.shift) + 1;
    blocks.start.assign(std::size_t{point_count} + 1, 0);
    blocks.low.assign(block_count, 0);
    blocks.high.assign(block_count, 0);
    for (std::size_t c = 0; c < indices.size(); ++c) {
        const std::uint32_t point = vertex_point[indices[c]];
        ++blocks.start[std::size_t{point} + 1];
        const std::uint32_t block = point >> blocks.shift;
        if (blocks.high[block] == 0) blocks.low[block] = static_cast<std::uint32_t>(c);
        blocks.high[block] = static_cast<std::uint32_t>(c + 1);
    }
    for (std::size_t p = 0; p < point_count; ++p) blocks.start[p + 1] += blocks.start[p];
    std::size_t scanned = 0;
    for (std::size_t b = 0; b < block_count; ++b) scanned += blocks.high[b] - blocks.low[b];
    if (scanned > kMaxPasses * indices.size()) {
        blocks.shift = 32; // one block
        blocks.low.assign(1, 0);
        blocks.high.assign(1, static_cast<std::uint32_t>(indices.size()));
    }
    return blocks;
}

// Smooths the points of blocks first .. last - 1, in order, on one smoother.
void smoothBlocks(PointSmoother& smoother, const PointBlocks& blocks, const std::vector<std::uint32_t>& indices,
                  const std::vector<std::uint32_t>& vertex_point, std::uint32_t first, std::uint32_t last,
                  std::vector<float>& normals) {
    std::vector<std::uint32_t> corners, cursor;
    for (std::uint32_t b = first; b < last; ++b) {
        const std::uint32_t p0 = blocks.firstPoint(b), p1 = blocks.firstPoint(b + 1);
        const std::uint32_t base = blocks.start[p0];
        if (blocks.start[p1] == base) continue;
        corners.resize(blocks.start[p1] - base);
        cursor.assign(blocks.start.begin() + p0, blocks.start.begin() + p1);
        // In corner order, as one list of every corner would hold them.
        for (std::uint32_t c = blocks.low[b]; c < blocks.high[b]; ++c) {
            const std::uint32_t offset = vertex_point[smoother.original(indices[c])] - p0;
            if (offset < p1 - p0) corners[cursor[offset]++ - base] = c;
        }
        for (std::uint32_t p = p0; p < p1; ++p) {
            const std::uint32_t begin = blocks.start[p], end = blocks.start[p + 1];
            if (begin != end) smoother.smooth(p, &corners[begin - base], end - begin, normals);
        }
    }
}

// Below this many corners a second thread costs more to start than it saves.
constexpr std::size_t kCornersPerThread = 1 << 16;

// The blocks split in two at about half the corners: each half on a thread of its own,
// then their copies numbered one half after the other, so that every vertex, copy and
// sum comes out as from one pass in point order. False when the second thread could not
// start; nothing is changed then.
bool smoothOnTwoThreads(const std::vector<float>& positions, std::vector<std::uint32_t>& indices,
                        const std::vector<std::uint32_t>& vertex_point, const PointBlocks& blocks,
                        double crease_degrees, std::vector<float>& normals, std::vector<std::uint32_t>& copied_vertex,
                        std::vector<float>& copy_normals) {
    std::uint32_t middle = 0;
    while (middle < blocks.blockCount() && blocks.start[blocks.firstPoint(middle)] < indices.size() / 2) ++middle;
    if (middle == 0 || middle == blocks.blockCount()) return false;
    PointSmoother low(positions, indices, vertex_point, crease_degrees, true);
    PointSmoother high(positions, indices, vertex_point, crease_degrees, true);
    std::exception_ptr high_failure;
    std::thread helper;
    try {
        helper = std::thread([&] {
            try {
                smoothBlocks(high, blocks, indices, vertex_point, middle, blocks.blockCount(), normals);
            } catch (...) {
                high_failure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        return false;
    }
    std::exception_ptr low_failure;
    try {
        smoothBlocks(low, blocks, indices, vertex_point, 0, middle, normals);
    } catch (...) {
        low_failure = std::current_exception();
    }
    helper.join();
    if (low_failure) std::rethrow_exception(low_failure);
    if (high_failure) std::rethrow_exception(high_failure);

    const auto high_base = static_cast<std::uint32_t>(low.copiedVertex().size());
    for (const auto& rewrite : low.rewrites()) indices[rewrite.first] = rewrite.second;
    for (const auto& rewrite : high.rewrites()) indices[rewrite.first] = rewrite.second + high_base;
    copied_vertex.reserve(low.copiedVertex().size() + high.copiedVertex().size());
    copied_vertex.insert(copied_vertex.end(), low.copiedVertex().begin(), low.copiedVertex().end());
    copied_vertex.insert(copied_vertex.end(), high.copiedVertex().begin(), high.copiedVertex().end());
    copy_normals.reserve(low.copyNormals().size() + high.copyNormals().size());
    copy_normals.insert(copy_normals.end(), low.copyNormals().begin(), low.copyNormals().end());
    copy_normals.insert(copy_normals.end(), high.copyNormals().begin(), high.copyNormals().end());
    return true;
}

} // namespace

void computeCreasedNormals(std::vector<float>& positions, std::vector<float>& texcoords,
                           std::vector<std::uint32_t>& indices, const std::vector<std::uint32_t>& vertex_point,
                           std::uint32_t point_count, std::vector<float>& normals, double crease_degrees,
                           const NormalsWork& work) {
    const std::size_t vertex_count = positions.size() / 3;
    normals.assign(3 * vertex_count, 0.0f);
    if (indices.size() >= kNone || point_count == 0) return; // beyond what the corner lists can number

    const PointBlocks blocks = countCorners(indices, vertex_point, point_count,
                                            work.cornersPerBlock > 0 ? work.cornersPerBlock : kCornersPerBlock);
    const int threads = work.threads > 0 ? work.threads : indices.size() >= 2 * kCornersPerThread ? 2 : 1;
    // Each corner makes at most one copy, so two halves numbering their copies apart
    // cannot run out of numbers where one pass would have stopped making copies.
    const bool copies_fit = vertex_count + indices.size() < kNone;
    std::vector<std::uint32_t> copied_vertex;
    std::vector<float> copy_normals;
    if (threads < 2 || !copies_fit ||
        !smoothOnTwoThreads(positions, indices, vertex_point, blocks, crease_degrees, normals, copied_vertex,
                            copy_normals)) {
        PointSmoother smoother(positions, indices, vertex_point, crease_degrees, false);
        smoothBlocks(smoother, blocks, indices, vertex_point, 0, blocks.blockCount(), normals);
        copied_vertex = smoother.copiedVertex();
        copy_normals = smoother.copyNormals();
    }
    if (copied_vertex.empty()) return;

    const std::size_t total = vertex_count + copied_vertex.size();
    positions.reserve(3 * total);
    for (const std::uint32_t vertex : copied_vertex) {
        for (int k = 0; k < 3; ++k) positions.push_back(positions[3 * std::size_t{vertex} + k]);
    }
    if (!texcoords.empty()) {
        texcoords.reserve(2 * total);
        for (const std::uint32_t vertex : copied_vertex) {
            for (int k = 0; k < 2; ++k) texcoords.push_back(texcoords[2 * std::size_t{vertex} + k]);
        }
    }
    normals.insert(normals.end(), copy_normals.begin(), copy_normals.end());
}
