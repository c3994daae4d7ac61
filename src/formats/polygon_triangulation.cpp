#include "formats/polygon_triangulation.h"

#include <algorithm>
#include <cmath>

namespace {

// A corner that turns the wrong way by less than this (the sine of the angle between its
// edges, about 0.06 degrees) still counts as convex. Positions written with five or six
// decimals leave straight rows of corners bent by up to about 1e-4 either way; the fan
// over such a dent differs from the true shape by nothing visible.
constexpr double kStraightTolerance = 1e-3;

int sign(double value) { return (value > 0) - (value < 0); }

// Every corner turns left (or goes straight on) and the edges' direction goes round once:
// counted by the sign changes of each coordinate along the edges, two for one turn. A
// quad whose corners all turn left cannot go round twice (its turns add up to less than
// twice round), so the most common face skips the count.
bool isConvexRing(const double* u, const double* v, std::size_t n) {
    const bool count_turns = n > 4;
    int changes[2] = {0, 0};
    int first_sign[2] = {0, 0};
    int last_sign[2] = {0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t before = i == 0 ? n - 1 : i - 1;
        const std::size_t after = i + 1 == n ? 0 : i + 1;
        const double du1 = u[i] - u[before], dv1 = v[i] - v[before];
        const double du2 = u[after] - u[i], dv2 = v[after] - v[i];
        const double cross = du1 * dv2 - dv1 * du2;
        const double dot = du1 * du2 + dv1 * dv2;
        const double lengths = (du1 * du1 + dv1 * dv1) * (du2 * du2 + dv2 * dv2);
        const bool nearly_straight = cross * cross <= kStraightTolerance * kStraightTolerance * lengths;
        if (cross < 0 && !nearly_straight) return false;
        if (nearly_straight && dot < 0) return false; // folds back on itself
        if (!count_turns) continue;
        // A component too small against its edge to say which way it goes is no sign,
        // so a row of corners bent by rounding does not look like a second turn.
        const double steps[2] = {du2, dv2};
        const double size = std::fabs(du2) + std::fabs(dv2);
        for (int c = 0; c < 2; ++c) {
            const int s = std::fabs(steps[c]) > kStraightTolerance * size ? sign(steps[c]) : 0;
            if (s == 0) continue;
            if (first_sign[c] == 0)
                first_sign[c] = s;
            else if (s != last_sign[c])
                ++changes[c];
            last_sign[c] = s;
        }
    }
    for (int c = 0; c < 2; ++c) {
        if (last_sign[c] != first_sign[c]) ++changes[c];
        if (changes[c] > 2) return false;
    }
    return true;
}

// Newell's normal: twice the signed area of the face's projection on each axis plane.
// Projected on the plane of the other two axes, in the order whose area Newell's
// component measures (y-z, z-x, x-y), the face keeps its shape; mirrored when that area
// is negative, it winds counter-clockwise. False for a face without area, or of
// collinear corners, which has no such plane.
bool projectOntoBestPlane(const float* xyz, std::size_t n, double* u, double* v) {
    double normal[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        const float* a = xyz + 3 * i;
        const float* b = xyz + 3 * (i + 1 == n ? 0 : i + 1);
        normal[0] += (double{a[1]} - b[1]) * (double{a[2]} + b[2]);
        normal[1] += (double{a[2]} - b[2]) * (double{a[0]} + b[0]);
        normal[2] += (double{a[0]} - b[0]) * (double{a[1]} + b[1]);
    }
    int axis = 2;
    if (std::fabs(normal[0]) > std::fabs(normal[axis])) axis = 0;
    if (std::fabs(normal[1]) > std::fabs(normal[axis])) axis = 1;
    if (!(normal[axis] != 0)) return false;
    const int first = (axis + 1) % 3, second = (axis + 2) % 3;
    const double mirror = normal[axis] < 0 ? -1.0 : 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        u[i] = mirror * xyz[3 * i + first];
        v[i] = xyz[3 * i + second];
    }
    return true;
}

// Pushed one by one: inserting a list costs a call of memmove each time, which at a few
// words a face adds up.
void appendTriangle(std::vector<std::uint32_t>& triangles, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    triangles.push_back(a);
    triangles.push_back(b);
    triangles.push_back(c);
}

} // namespace

void appendFan(std::size_t n, std::vector<std::uint32_t>& triangles) {
    for (std::size_t k = 2; k < n; ++k)
        appendTriangle(triangles, 0, static_cast<std::uint32_t>(k - 1), static_cast<std::uint32_t>(k));
}

// The sign of this is exact for corners that came from floats: the differences are exact
// in double, their products too, and the one rounding of the last subtraction keeps the
// sign. So "collinear" and "coincident" below mean exactly that.
double PolygonTriangulator::turn(std::uint32_t a, std::uint32_t b, std::uint32_t c) const {
    return (u_[b] - u_[a]) * (v_[c] - v_[a]) - (v_[b] - v_[a]) * (u_[c] - u_[a]);
}

FaceShape PolygonTriangulator::triangulate(const float* xyz, std::size_t n, std::vector<std::uint32_t>& triangles) {
    if (n > kMaxShapedCorners) {
        appendFan(n, triangles);
        return FaceShape::Fanned;
    }
    n_ = n;
    // The quad, most faces of more than three corners, is projected and tested on the
    // stack; only a non-convex one needs the scratch arrays.
    if (n == 4) {
        double u[4], v[4];
        if (!projectOntoBestPlane(xyz, n, u, v)) {
            appendFan(n, triangles);
            return FaceShape::Fanned;
        }
        if (isConvexRing(u, v, n)) {
            appendTriangle(triangles, 0, 1, 2);
            appendTriangle(triangles, 0, 2, 3);
            return FaceShape::Convex;
        }
        u_.assign(u, u + n);
        v_.assign(v, v + n);
        return shapeNonConvex(triangles);
    }
    u_.resize(n);
    v_.resize(n);
    if (!projectOntoBestPlane(xyz, n, u_.data(), v_.data())) {
        appendFan(n, triangles);
        return FaceShape::Fanned;
    }
    if (isConvexRing(u_.data(), v_.data(), n_)) {
        appendFan(n, triangles);
        return FaceShape::Convex;
    }
    return shapeNonConvex(triangles);
}

// The projected face, not convex: the fan from its one reflex corner when that covers
// it, else ear-clipped when it is simple, else fanned.
FaceShape PolygonTriangulator::shapeNonConvex(std::vector<std::uint32_t>& triangles) {
    if (fanFromLoneReflexCorner(triangles)) return FaceShape::Shaped;
    if (isSimple()) {
        const std::size_t start = triangles.size();
        if (clipEars(triangles)) return FaceShape::Shaped;
        triangles.resize(start);
    }
    appendFan(n_, triangles);
    return FaceShape::Fanned;
}

// Most non-convex faces (an L, a notch, a dented quad) have one reflex corner, and from
// it the fan covers the face exactly when each of its triangles turns left and the rays
// from the corner to the others go round less than once: the rays then turn one way
// only, so the triangles lie side by side, each in a sector of its own, and between them
// fill the face, which is then also simple. That is n - 2 turns and as many sides of the
// first ray, where the simplicity sweep and the ear clipping cost a sort and many more.
// False, with nothing appended, for a face this does not cover.
bool PolygonTriangulator::fanFromLoneReflexCorner(std::vector<std::uint32_t>& triangles) const {
    const auto n = static_cast<std::uint32_t>(n_);
    auto after = [n](std::uint32_t i, std::uint32_t steps) { return (i + steps) % n; };
    std::uint32_t corner = n;
    for (std::uint32_t i = 0; i < n; ++i) {
        const double t = turn(after(i, n - 1), i, after(i, 1));
        if (t > 0) continue;
        if (corner != n || t == 0) return false; // a second reflex corner, or one going straight on
        corner = i;
    }
    if (corner == n) return false;
    const std::uint32_t first = after(corner, 1);
    bool past_half_turn = false;
    for (std::uint32_t k = 1; k + 1 < n; ++k) {
        const std::uint32_t a = after(corner, k), b = after(corner, k + 1);
        if (turn(corner, a, b) <= 0) return false;
        // Which side of the first ray the next one lies on: left for the first half
        // turn, right for the second; left again (or along it) would be round once.
        const double side = turn(corner, first, b);
        const double along =
            (u_[first] - u_[corner]) * (u_[b] - u_[corner]) + (v_[first] - v_[corner]) * (v_[b] - v_[corner]);
        if (side < 0 || (side == 0 && along < 0)) {
            past_half_turn = true;
        } else if (past_half_turn || side == 0) {
            return false;
        }
    }
    for (std::uint32_t k = 1; k + 1 < n; ++k) appendTriangle(triangles, corner, after(corner, k), after(corner, k + 1));
    return true;
}

// No two edges cross or overlap, and none touches another but at a corner both share:
// a sweep along one axis tests each edge against those whose range on it it meets. Allowed: a
// bridge edge walked once each way, and edges meeting where corners coincide.
bool PolygonTriangulator::isSimple() {
    auto next_of = [this](std::uint32_t i) { return i + 1 == n_ ? 0u : i + 1; };
    auto same = [this](std::uint32_t a, std::uint32_t b) { return u_[a] == u_[b] && v_[a] == v_[b]; };
    edges_.clear();
    for (std::uint32_t i = 0; i < n_; ++i)
        if (!same(i, next_of(i))) edges_.push_back(i);
    if (edges_.size() < 3) return false;
    // Swept along the axis the edges overlap less on, for their length against the
    // face's extent: a comb of teeth along u is swept along v.
    double length_u = 0, length_v = 0;
    double lowest_u = u_[0], highest_u = u_[0], lowest_v = v_[0], highest_v = v_[0];
    for (std::uint32_t i = 0; i < n_; ++i) {
        length_u += std::fabs(u_[next_of(i)] - u_[i]);
        length_v += std::fabs(v_[next_of(i)] - v_[i]);
        lowest_u = std::min(lowest_u, u_[i]);
        highest_u = std::max(highest_u, u_[i]);
        lowest_v = std::min(lowest_v, v_[i]);
        highest_v = std::max(highest_v, v_[i]);
    }
    sweepV_ = length_v * (highest_u - lowest_u) < length_u * (highest_v - lowest_v);
    const std::vector<double>& w = sweepV_ ? v_ : u_;
    const std::vector<double>& across = sweepV_ ? u_ : v_;
    auto low_u = [&](std::uint32_t e) { return std::min(w[e], w[next_of(e)]); };
    auto high_u = [&](std::uint32_t e) { return std::max(w[e], w[next_of(e)]); };
    std::sort(edges_.begin(), edges_.end(), [&](std::uint32_t a, std::uint32_t b) { return low_u(a) < low_u(b); });

    // Whether x lies on the segment from a to b, given that the three are collinear.
    auto within = [this](std::uint32_t x, std::uint32_t a, std::uint32_t b) {
        return std::min(u_[a], u_[b]) <= u_[x] && u_[x] <= std::max(u_[a], u_[b]) && std::min(v_[a], v_[b]) <= v_[x] &&
               v_[x] <= std::max(v_[a], v_[b]);
    };
    auto conflict = [&](std::uint32_t e, std::uint32_t f) {
        const std::uint32_t p1 = e, p2 = next_of(e), q1 = f, q2 = next_of(f);
        if (std::max(across[p1], across[p2]) < std::min(across[q1], across[q2]) ||
            std::max(across[q1], across[q2]) < std::min(across[p1], across[p2]))
            return false;
        // Neighbours in the ring meet at their shared corner; they must not fold back.
        if (p2 == q1 || q2 == p1) {
            const std::uint32_t shared = p2 == q1 ? p2 : p1;
            const std::uint32_t a = p2 == q1 ? p1 : q1;
            const std::uint32_t b = p2 == q1 ? q2 : p2;
            if (turn(a, shared, b) != 0) return false;
            return (u_[a] - u_[shared]) * (u_[b] - u_[shared]) + (v_[a] - v_[shared]) * (v_[b] - v_[shared]) > 0;
        }
        const int o1 = sign(turn(p1, p2, q1)), o2 = sign(turn(p1, p2, q2));
        const int o3 = sign(turn(q1, q2, p1)), o4 = sign(turn(q1, q2, p2));
        if (o1 * o2 > 0 || o3 * o4 > 0) return false;       // apart
        if (o1 * o2 < 0 && o3 * o4 < 0) return true;        // a proper crossing
        if (o1 == 0 && o2 == 0) {                           // on one line
            if (same(p1, q2) && same(p2, q1)) return false; // a bridge, walked both ways
            // Overlapping in more than a point is wrong; touching end to end is fine when
            // the ends coincide, which on one line they then do.
            const bool along_u = std::fabs(u_[p2] - u_[p1]) >= std::fabs(v_[p2] - v_[p1]);
            const std::vector<double>& axis = along_u ? u_ : v_;
            const double overlap = std::min(std::max(axis[p1], axis[p2]), std::max(axis[q1], axis[q2])) -
                                   std::max(std::min(axis[p1], axis[p2]), std::min(axis[q1], axis[q2]));
            return overlap > 0;
        }
        // One segment ends on the other: fine only at a corner of both.
        const std::uint32_t ends[4][3] = {{q1, p1, p2}, {q2, p1, p2}, {p1, q1, q2}, {p2, q1, q2}};
        const int orientation[4] = {o1, o2, o3, o4};
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t x = ends[k][0], a = ends[k][1], b = ends[k][2];
            if (orientation[k] == 0 && within(x, a, b) && !same(x, a) && !same(x, b)) return true;
        }
        return false;
    };

    active_.clear();
    for (const std::uint32_t edge : edges_) {
        const double low = low_u(edge);
        std::size_t kept = 0;
        for (const std::uint32_t other : active_)
            if (high_u(other) >= low) active_[kept++] = other;
        active_.resize(kept);
        for (const std::uint32_t other : active_)
            if (conflict(other, edge)) return false;
        active_.push_back(edge);
    }
    return true;
}

// An ear: a corner whose triangle with its two neighbours lies inside the polygon, so
// cutting it off leaves a simple polygon. Corners where the boundary goes straight on or
// folds back, and corners on a zero-length edge, cut off nothing and are ears too.
bool PolygonTriangulator::isEar(std::uint32_t b) const {
    const std::uint32_t a = prev_[b], c = next_[b];
    const double t = turn(a, b, c);
    if (t < 0) return false;
    if (t == 0) return true;
    auto at = [this](std::uint32_t x, std::uint32_t y) { return u_[x] == u_[y] && v_[x] == v_[y]; };
    const std::vector<double>& w = sweepV_ ? v_ : u_;
    const std::vector<double>& across = sweepV_ ? u_ : v_;
    const double low_w = std::min({w[a], w[b], w[c]}), high_w = std::max({w[a], w[b], w[c]});
    const double low_across = std::min({across[a], across[b], across[c]});
    const double high_across = std::max({across[a], across[b], across[c]});
    // Only a reflex corner can lie in the triangle when any corner does; they are kept
    // sorted along the sweep axis, so only those within the triangle's range are looked at.
    auto first = std::lower_bound(reflex_.begin(), reflex_.end(), low_w,
                                  [&w](std::uint32_t p, double value) { return w[p] < value; });
    for (auto it = first; it != reflex_.end() && w[*it] <= high_w; ++it) {
        const std::uint32_t p = *it;
        if (removed_[p] || !isReflex_[p] || p == a || p == b || p == c) continue;
        if (across[p] < low_across || across[p] > high_across) continue;
        if (at(p, a) || at(p, b) || at(p, c)) continue;
        if (turn(a, b, p) >= 0 && turn(b, c, p) >= 0 && turn(c, a, p) >= 0) return false;
    }
    return true;
}

bool PolygonTriangulator::clipEars(std::vector<std::uint32_t>& triangles) {
    prev_.resize(n_);
    next_.resize(n_);
    isReflex_.assign(n_, 0);
    removed_.assign(n_, 0);
    reflex_.clear();
    queue_.clear();
    for (std::uint32_t i = 0; i < n_; ++i) {
        prev_[i] = i == 0 ? static_cast<std::uint32_t>(n_ - 1) : i - 1;
        next_[i] = i + 1 == n_ ? 0 : i + 1;
    }
    for (std::uint32_t i = 0; i < n_; ++i) {
        if (turn(prev_[i], i, next_[i]) <= 0) {
            isReflex_[i] = 1;
            reflex_.push_back(i);
        }
        queue_.push_back(i);
    }
    const std::vector<double>& w = sweepV_ ? v_ : u_;
    auto along_axis = [&w](std::uint32_t p, std::uint32_t q) { return w[p] < w[q]; };
    std::sort(reflex_.begin(), reflex_.end(), along_axis);
    std::size_t left = n_;
    std::size_t head = 0;
    std::uint32_t any = 0;
    // Each corner is queued once at first and then only when a neighbour is cut off, and
    // each test looks at the reflex corners alone: the work is corners times reflex ones.
    while (left > 3 && head < queue_.size()) {
        const std::uint32_t b = queue_[head++];
        if (removed_[b] || !isEar(b)) continue;
        const std::uint32_t a = prev_[b], c = next_[b];
        appendTriangle(triangles, a, b, c);
        removed_[b] = 1;
        next_[a] = c;
        prev_[c] = a;
        --left;
        any = a;
        for (const std::uint32_t x : {a, c}) {
            const bool reflex = turn(prev_[x], x, next_[x]) <= 0;
            // Cutting an ear only opens its neighbours' angles; rounding aside, a convex
            // corner never turns reflex, but if one does it is looked at from now on.
            if (reflex && !isReflex_[x])
                reflex_.insert(std::upper_bound(reflex_.begin(), reflex_.end(), x, along_axis), x);
            isReflex_[x] = reflex ? 1 : 0;
            queue_.push_back(x);
        }
    }
    // No ear found, or a last triangle turned the wrong way: not simple after all.
    if (left > 3 || turn(prev_[any], any, next_[any]) < 0) return false;
    appendTriangle(triangles, prev_[any], any, next_[any]);
    return true;
}
