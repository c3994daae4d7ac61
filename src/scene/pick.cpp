#include "scene/pick.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <thread>
#include <utility>

#include "formats/obj_geometry.h"
#include "scene/view.h"

namespace {

// The ray in a mesh's own space, set up once for the watertight triangle test (after
// Woop, Benthin and Wald, "Watertight Ray/Triangle Intersection", 2013): the axis the ray
// runs most along becomes z, and a shear makes the ray run straight along it, so each
// triangle edge is judged by a 2D cross product of its two end points alone. Two
// triangles sharing an edge compute the same products with the roles swapped, which in
// floating point gives exactly the negated value: a ray on that edge sees 0 from both and
// belongs to both. (Built with -ffp-contract=off: a fused multiply-add would round the
// two products differently and break that.)
struct LocalRay {
    glm::dvec3 origin;
    glm::dvec3 direction;
    glm::dvec3 inverse; // 1 / direction, for the boxes; unused where direction is 0
    int kx = 0, ky = 1, kz = 2;
    double sx = 0.0, sy = 0.0, sz = 1.0;
};

// False for a ray of no length, which meets nothing.
bool makeLocalRay(const glm::dvec3& from, const glm::dvec3& to, LocalRay& ray) {
    ray.origin = from;
    ray.direction = to - from;
    const glm::dvec3 size = glm::abs(ray.direction);
    if (!(size.x > 0.0 || size.y > 0.0 || size.z > 0.0)) return false;
    ray.kz = size.x >= size.y ? (size.x >= size.z ? 0 : 2) : (size.y >= size.z ? 1 : 2);
    ray.kx = (ray.kz + 1) % 3;
    ray.ky = (ray.kx + 1) % 3;
    // Keeps the triangles' winding as seen along the ray.
    if (ray.direction[ray.kz] < 0.0) std::swap(ray.kx, ray.ky);
    ray.sx = ray.direction[ray.kx] / ray.direction[ray.kz];
    ray.sy = ray.direction[ray.ky] / ray.direction[ray.kz];
    ray.sz = 1.0 / ray.direction[ray.kz];
    for (int axis = 0; axis < 3; ++axis)
        ray.inverse[axis] = ray.direction[axis] != 0.0 ? 1.0 / ray.direction[axis] : 0.0;
    return true;
}

glm::dvec3 positionAt(const std::vector<float>& positions, std::uint32_t index) {
    const std::size_t i = std::size_t{index} * 3;
    return glm::dvec3(positions[i], positions[i + 1], positions[i + 2]);
}

// Where the ray meets the triangle, when that is at t within [0, 1] and before best;
// then best becomes it.
bool hitTriangle(const LocalRay& ray, const glm::dvec3& p0, const glm::dvec3& p1, const glm::dvec3& p2, double& best) {
    const glm::dvec3 a = p0 - ray.origin;
    const glm::dvec3 b = p1 - ray.origin;
    const glm::dvec3 c = p2 - ray.origin;
    const double ax = a[ray.kx] - ray.sx * a[ray.kz];
    const double ay = a[ray.ky] - ray.sy * a[ray.kz];
    const double bx = b[ray.kx] - ray.sx * b[ray.kz];
    const double by = b[ray.ky] - ray.sy * b[ray.kz];
    const double cx = c[ray.kx] - ray.sx * c[ray.kz];
    const double cy = c[ray.ky] - ray.sy * c[ray.kz];
    const double u = cx * by - cy * bx;
    const double v = ax * cy - ay * cx;
    const double w = bx * ay - by * ax;
    // Inside, or on an edge, when no two of them have opposite signs.
    if ((u < 0.0 || v < 0.0 || w < 0.0) && (u > 0.0 || v > 0.0 || w > 0.0)) return false;
    const double determinant = u + v + w;
    // The ray runs in the triangle's plane: it sees the triangle edge-on, as a line the
    // view does not draw either.
    if (determinant == 0.0) return false;
    const double scaled_t = u * (ray.sz * a[ray.kz]) + v * (ray.sz * b[ray.kz]) + w * (ray.sz * c[ray.kz]);
    const double t = scaled_t / determinant;
    if (!(t >= 0.0 && t <= 1.0 && t < best)) return false;
    best = t;
    return true;
}

// A hair of slack on each side of a box: the triangle test and the box test round
// differently, and a triangle lying in the face of its box must never be skipped.
constexpr double kBoxSlack = 8.0 * DBL_EPSILON;

// Whether the ray passes through the box somewhere in [0, below], and from where on.
bool crossesBox(const LocalRay& ray, const float* min, const float* max, double below, double& entry) {
    double enter = 0.0;
    double leave = below;
    for (int axis = 0; axis < 3; ++axis) {
        const double origin = ray.origin[axis];
        if (ray.direction[axis] == 0.0) {
            if (origin < min[axis] || origin > max[axis]) return false;
            continue;
        }
        double near = (min[axis] - origin) * ray.inverse[axis];
        double far = (max[axis] - origin) * ray.inverse[axis];
        if (near > far) std::swap(near, far);
        enter = std::max(enter, near - kBoxSlack * std::abs(near));
        leave = std::min(leave, far + kBoxSlack * std::abs(far));
        if (enter > leave) return false;
    }
    entry = enter;
    return true;
}

// The ray taken into the space of a mesh placed by model; false when model flattens the
// mesh or the ray has no length there.
bool rayInMeshSpace(const glm::mat4& model, const PickRay& ray, LocalRay& local) {
    const glm::dmat4 placed(model);
    const double determinant = glm::determinant(placed);
    if (!(std::abs(determinant) > 0.0) || !std::isfinite(determinant)) return false;
    const glm::dmat4 to_mesh = glm::inverse(placed);
    const glm::dvec4 from = to_mesh * glm::dvec4(ray.from, 1.0);
    const glm::dvec4 to = to_mesh * glm::dvec4(ray.to, 1.0);
    return makeLocalRay(glm::dvec3(from) / from.w, glm::dvec3(to) / to.w, local);
}

bool hasArea(const glm::dvec3& p0, const glm::dvec3& p1, const glm::dvec3& p2) {
    const glm::dvec3 normal = glm::cross(p1 - p0, p2 - p0);
    return normal.x != 0.0 || normal.y != 0.0 || normal.z != 0.0;
}

// The hierarchy's build: binned surface-area heuristic over the triangles' boxes, along
// the axis where their centres spread most (binning all three costs three times as much
// for a hierarchy that picks no faster that anyone could see).
constexpr int kBins = 16;
// Nodes of this many triangles or fewer are leaves: each node costs 32 bytes, and with
// fuller leaves the hierarchy stays smaller than the mesh's own index list while a pick
// still tests a few dozen triangles.
constexpr std::uint32_t kLeafTriangles = 8;

struct Box {
    glm::vec3 min = glm::vec3(FLT_MAX);
    glm::vec3 max = glm::vec3(-FLT_MAX);

    void add(const glm::vec3& point) {
        min = glm::min(min, point);
        max = glm::max(max, point);
    }
    void add(const Box& other) {
        min = glm::min(min, other.min);
        max = glm::max(max, other.max);
    }
    float halfArea() const {
        if (min.x > max.x) return 0.0f;
        const glm::vec3 size = max - min;
        return size.x * size.y + size.y * size.z + size.z * size.x;
    }
};

// One triangle while the hierarchy is built: its box, the box's centre and its number.
// Moved, not pointed to, as the nodes divide them: the passes over a node then read
// memory in order.
struct TriangleRef {
    Box box;
    glm::vec3 centre;
    std::uint32_t triangle;
};

// The triangles of a node still to divide, with the box around them and the box around
// their centres, which its parent's bins already gave.
struct BuildTask {
    std::uint32_t node, first, count;
    Box bounds, centres;
};

struct Bin {
    Box bounds, centres;
    std::uint32_t count = 0;

    void add(const Bin& other) {
        bounds.add(other.bounds);
        centres.add(other.centres);
        count += other.count;
    }
};

// Where a node is best divided: triangles whose centre, along axis, falls in a bin below
// bin go left; none when the centres all lie at one point.
struct Split {
    int axis = -1;
    float low = 0.0f, scale = 0.0f; // the bins: bin = (centre - low) * scale
    int bin = 0;
    float cost = FLT_MAX;
    Bin left, right;

    int binOf(const TriangleRef& ref) const {
        return std::min(kBins - 1, std::max(0, static_cast<int>((ref.centre[axis] - low) * scale)));
    }
};

Split bestSplit(const TriangleRef* begin, const TriangleRef* end, const Box& centres) {
    const glm::vec3 spread = centres.max - centres.min;
    Split best;
    best.axis = spread.x >= spread.y ? (spread.x >= spread.z ? 0 : 2) : (spread.y >= spread.z ? 1 : 2);
    if (!(spread[best.axis] > 0.0f)) return Split{};
    best.low = centres.min[best.axis];
    best.scale = kBins / spread[best.axis];
    Bin bins[kBins];
    for (const TriangleRef* ref = begin; ref != end; ++ref) {
        Bin& bin = bins[best.binOf(*ref)];
        bin.bounds.add(ref->box);
        bin.centres.add(ref->centre);
        ++bin.count;
    }
    // Every cut between bins, the left side gathered from below and the right from above.
    Bin left[kBins];
    Bin running;
    for (int bin = 0; bin < kBins - 1; ++bin) {
        running.add(bins[bin]);
        left[bin] = running;
    }
    running = Bin{};
    for (int bin = kBins - 1; bin > 0; --bin) {
        running.add(bins[bin]);
        const Bin& below = left[bin - 1];
        if (below.count == 0 || running.count == 0) continue;
        const float cost = static_cast<float>(below.count) * below.bounds.halfArea() +
                           static_cast<float>(running.count) * running.bounds.halfArea();
        if (cost < best.cost) {
            best.bin = bin;
            best.cost = cost;
            best.left = below;
            best.right = running;
        }
    }
    return best;
}

Bin binOf(const TriangleRef* begin, const TriangleRef* end) {
    Bin bin;
    for (const TriangleRef* ref = begin; ref != end; ++ref) {
        bin.bounds.add(ref->box);
        bin.centres.add(ref->centre);
        ++bin.count;
    }
    return bin;
}

// Subtrees of fewer triangles are not worth a thread of their own.
constexpr std::uint32_t kSubtreeGrain = 1u << 14;
constexpr std::size_t kBuildThreads = 8;

// Divides root's triangles into nodes (root's own node already there) down to the
// leaves. With subtrees given, a node of grain triangles or fewer is not divided but
// left for later, its node in place, and listed there.
template <typename Node>
void divideNodes(std::vector<TriangleRef>& refs, const BuildTask& root, std::vector<Node>& nodes, std::uint32_t grain,
                 std::vector<BuildTask>* subtrees) {
    if (nodes.empty()) nodes.push_back(Node{});
    std::vector<BuildTask> tasks{root};
    while (!tasks.empty()) {
        const BuildTask task = tasks.back();
        tasks.pop_back();
        if (subtrees != nullptr && task.count <= grain) {
            subtrees->push_back(task);
            continue;
        }
        Node& node = nodes[task.node];
        for (int axis = 0; axis < 3; ++axis) {
            node.min[axis] = task.bounds.min[axis];
            node.max[axis] = task.bounds.max[axis];
        }
        node.first = task.first;
        node.count = task.count;
        if (task.count <= kLeafTriangles) continue;

        TriangleRef* begin = refs.data() + task.first;
        TriangleRef* end = begin + task.count;
        const Split split = bestSplit(begin, end, task.centres);
        TriangleRef* middle = begin + task.count / 2;
        if (split.axis >= 0) {
            middle = std::partition(begin, end, [&](const TriangleRef& ref) { return split.binOf(ref) < split.bin; });
        }
        // Centres that no bin tells apart (all at one point): halves of the list keep the
        // leaves small.
        const bool halves = split.axis < 0;
        const Bin left = halves ? binOf(begin, middle) : split.left;
        const Bin right = halves ? binOf(middle, end) : split.right;
        const auto left_node = static_cast<std::uint32_t>(nodes.size());
        nodes[task.node].first = left_node;
        nodes[task.node].count = 0;
        nodes.push_back(Node{});
        nodes.push_back(Node{});
        tasks.push_back({left_node, task.first, left.count, left.bounds, left.centres});
        tasks.push_back({left_node + 1, task.first + left.count, right.count, right.bounds, right.centres});
    }
}

} // namespace

PickRay pointerRay(const glm::mat4& view_projection, const glm::vec2& pointer, const glm::vec2& viewport) {
    if (!(viewport.x > 0.0f && viewport.y > 0.0f)) return PickRay{};
    const glm::dmat4 unproject = glm::inverse(glm::dmat4(view_projection));
    const double x = 2.0 * pointer.x / viewport.x - 1.0;
    const double y = 1.0 - 2.0 * pointer.y / viewport.y;
    const auto on_plane = [&](double depth) {
        const glm::dvec4 point = unproject * glm::dvec4(x, y, depth, 1.0);
        return glm::dvec3(point) / point.w;
    };
    return PickRay{on_plane(-1.0), on_plane(1.0)};
}

PickRay pointerRay(const Camera& camera, const glm::vec2& pointer, const glm::vec2& viewport) {
    if (!(viewport.x > 0.0f && viewport.y > 0.0f)) return PickRay{};
    const glm::mat4 view_projection =
        viewProjection(camera.fov, viewport.x / viewport.y, camera.lookAtPoint, camera.distance);
    return pointerRay(view_projection, pointer, viewport);
}

PickMesh::PickMesh(std::vector<float> positions, const std::vector<std::uint32_t>& indices)
    : positions_(std::move(positions)) {
    const std::size_t vertices = positions_.size() / 3;
    std::vector<std::uint32_t> kept;
    kept.reserve(indices.size() / 3);
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        if (indices[i] >= vertices || indices[i + 1] >= vertices || indices[i + 2] >= vertices) continue;
        if (!hasArea(positionAt(positions_, indices[i]), positionAt(positions_, indices[i + 1]),
                     positionAt(positions_, indices[i + 2])))
            continue;
        kept.push_back(static_cast<std::uint32_t>(i / 3));
    }
    buildHierarchy(indices, kept);
}

// Orders the triangles (numbers into indices) for the leaves and keeps their corners in
// that order. The top of the hierarchy is divided here; the subtrees below it are built
// at once on as many threads as the machine has (up to kBuildThreads), each into nodes
// of its own, and joined after in their order, so the hierarchy is the same on any
// number of threads.
void PickMesh::buildHierarchy(const std::vector<std::uint32_t>& indices, const std::vector<std::uint32_t>& triangles) {
    const auto count = static_cast<std::uint32_t>(triangles.size());
    if (count == 0) return;
    std::vector<TriangleRef> refs(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t corner = std::size_t{triangles[i]} * 3;
        for (std::size_t k = 0; k < 3; ++k) refs[i].box.add(glm::vec3(positionAt(positions_, indices[corner + k])));
        refs[i].centre = (refs[i].box.min + refs[i].box.max) * 0.5f;
        refs[i].triangle = triangles[i];
    }
    const Bin all = binOf(refs.data(), refs.data() + count);
    std::vector<BuildTask> subtrees;
    divideNodes(refs, BuildTask{0, 0, count, all.bounds, all.centres}, nodes_, std::max(kSubtreeGrain, count / 32),
                &subtrees);

    std::vector<std::vector<Node>> built(subtrees.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < subtrees.size(); i = next++) {
            BuildTask root = subtrees[i];
            root.node = 0;
            divideNodes(refs, root, built[i], 0, nullptr);
        }
    };
    const std::size_t threads_wanted =
        std::min<std::size_t>({subtrees.size(), std::max(1u, std::thread::hardware_concurrency()), kBuildThreads});
    const std::size_t helpers = std::max<std::size_t>(threads_wanted, 1) - 1;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();

    // Each subtree's root takes the place left for it; its other nodes go after the top,
    // their children's numbers moved by where they went.
    for (std::size_t i = 0; i < subtrees.size(); ++i) {
        std::vector<Node>& nodes = built[i];
        const auto base = static_cast<std::uint32_t>(nodes_.size()) - 1;
        for (Node& node : nodes) {
            if (node.count == 0) node.first += base;
        }
        nodes_[subtrees[i].node] = nodes[0];
        nodes_.insert(nodes_.end(), nodes.begin() + 1, nodes.end());
        std::vector<Node>().swap(nodes);
    }
    indices_.reserve(std::size_t{count} * 3);
    for (const TriangleRef& ref : refs) {
        const std::size_t corner = std::size_t{ref.triangle} * 3;
        indices_.insert(indices_.end(), {indices[corner], indices[corner + 1], indices[corner + 2]});
    }
    nodes_.shrink_to_fit();
}

std::size_t PickMesh::bytes() const {
    return positions_.capacity() * sizeof(float) + indices_.capacity() * sizeof(std::uint32_t) +
           nodes_.capacity() * sizeof(Node) + sizeof(*this);
}

std::optional<double> PickMesh::hit(const glm::mat4& model, const PickRay& ray, double below) const {
    LocalRay local;
    if (nodes_.empty() || !rayInMeshSpace(model, ray, local)) return std::nullopt;
    double best = std::min(below, 1.0);
    bool found = false;
    struct Pending {
        std::uint32_t node;
        double entry;
    };
    double root_entry = 0.0;
    if (!crossesBox(local, nodes_[0].min, nodes_[0].max, best, root_entry)) return std::nullopt;
    std::vector<Pending> pending{{0, root_entry}};
    pending.reserve(64);
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        // A triangle met since may lie before the box.
        if (next.entry > best) continue;
        const Node& node = nodes_[next.node];
        if (node.count == 0) {
            // The nearer child first: what it hits lets the farther one be skipped.
            double entries[2];
            bool crossed[2];
            for (std::uint32_t k = 0; k < 2; ++k) {
                const Node& child = nodes_[node.first + k];
                crossed[k] = crossesBox(local, child.min, child.max, best, entries[k]);
            }
            const std::uint32_t nearer = crossed[1] && (!crossed[0] || entries[1] < entries[0]) ? 1 : 0;
            const std::uint32_t farther = 1 - nearer;
            if (crossed[farther]) pending.push_back({node.first + farther, entries[farther]});
            if (crossed[nearer]) pending.push_back({node.first + nearer, entries[nearer]});
            continue;
        }
        for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
            const std::size_t corner = std::size_t{i} * 3;
            found |= hitTriangle(local, positionAt(positions_, indices_[corner]),
                                 positionAt(positions_, indices_[corner + 1]),
                                 positionAt(positions_, indices_[corner + 2]), best);
        }
    }
    if (!found) return std::nullopt;
    return best;
}

PickMesh buildPickMesh(const ObjGeometry& geometry) { return PickMesh(geometry.positions, geometry.indices); }

namespace {

// The nearest hit among triangles [first, last) of indices, each tested one by one.
std::optional<double> hitTriangleRange(const std::vector<float>& positions, const std::vector<std::uint32_t>& indices,
                                       const LocalRay& local, std::size_t first, std::size_t last) {
    const std::size_t vertices = positions.size() / 3;
    double best = 1.0;
    bool found = false;
    for (std::size_t triangle = first; triangle < last; ++triangle) {
        const std::size_t i = triangle * 3;
        if (indices[i] >= vertices || indices[i + 1] >= vertices || indices[i + 2] >= vertices) continue;
        found |= hitTriangle(local, positionAt(positions, indices[i]), positionAt(positions, indices[i + 1]),
                             positionAt(positions, indices[i + 2]), best);
    }
    if (!found) return std::nullopt;
    return best;
}

} // namespace

std::optional<double> hitEveryTriangle(const std::vector<float>& positions, const std::vector<std::uint32_t>& indices,
                                       const glm::mat4& model, const PickRay& ray, unsigned threads) {
    LocalRay local;
    if (!rayInMeshSpace(model, ray, local)) return std::nullopt;
    const std::size_t triangles = indices.size() / 3;
    const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(threads, triangles));
    // Each part finds its nearest hit; the nearest of those is the nearest of all, as
    // one pass over every triangle would find it.
    std::vector<std::optional<double>> nearest(parts);
    const auto test_part = [&](std::size_t part) {
        nearest[part] =
            hitTriangleRange(positions, indices, local, triangles * part / parts, triangles * (part + 1) / parts);
    };
    std::vector<std::thread> helpers;
    for (std::size_t part = 1; part < parts; ++part) helpers.emplace_back(test_part, part);
    test_part(0);
    for (std::thread& helper : helpers) helper.join();
    std::optional<double> best;
    for (const std::optional<double>& t : nearest) {
        if (t && (!best || *t < *best)) best = t;
    }
    return best;
}
