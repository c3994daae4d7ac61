#include "gl/draw_plan.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// The GL rounds its own vp * model * position; a box corner that lands a hair outside a
// plane here may land on it there. A margin of this share of the magnitudes involved keeps
// the test on the GL's side, and costs nothing visible: it only keeps boxes that touch the
// frustum from outside.
constexpr float kPlaneMargin = 1e-5f;

glm::vec4 rowOf(const glm::mat4& m, int row) { return glm::vec4(m[0][row], m[1][row], m[2][row], m[3][row]); }

// The largest value plane (a clip-space half-space, inside where it is >= 0) takes over the
// box, against the margin it must stay below to count as outside.
bool boxBeyondPlane(const glm::vec4& plane, const glm::vec3& centre, const glm::vec3& half) {
    const glm::vec3 normal(plane);
    const glm::vec3 reach = glm::abs(normal) * half;
    const float largest = glm::dot(normal, centre) + reach.x + reach.y + reach.z + plane.w;
    const glm::vec3 scale = glm::abs(normal) * (glm::abs(centre) + half);
    const float margin = kPlaneMargin * (scale.x + scale.y + scale.z + std::abs(plane.w));
    return largest < -margin;
}

using BatchKey = std::tuple<GLuint, const Mesh*, GLuint, GLuint>;

BatchKey keyOf(const DrawItem& item) { return {item.texture, item.mesh, item.range.first, item.range.count}; }

// Batches over plan.order[from, to): a new one wherever the key changes.
void addBatches(const std::vector<DrawItem>& items, std::size_t from, std::size_t to, bool blended, DrawPlan& plan) {
    for (std::size_t i = from; i < to; ++i) {
        const DrawItem& item = items[plan.order[i]];
        if (i > from && keyOf(items[plan.order[i - 1]]) == keyOf(item)) {
            ++plan.batches.back().instanceCount;
            continue;
        }
        DrawBatch batch;
        batch.mesh = item.mesh;
        batch.range = item.range;
        batch.texture = item.texture;
        batch.firstInstance = i;
        batch.instanceCount = 1;
        batch.blended = blended;
        plan.batches.push_back(batch);
    }
}

float depthOf(const glm::mat4& view_projection, const DrawItem& item) {
    const glm::vec3 centre = item.bounds.known ? (item.bounds.min + item.bounds.max) * 0.5f : glm::vec3(0.0f);
    return (view_projection * item.model * glm::vec4(centre, 1.0f)).w;
}

} // namespace

bool outsideView(const glm::mat4& view_projection, const glm::mat4& model, const LocalBox& box) {
    if (!box.known) return false;
    if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z) return true;
    const glm::mat4 to_clip = view_projection * model;
    const glm::vec3 centre = (box.min + box.max) * 0.5f;
    const glm::vec3 half = (box.max - box.min) * 0.5f;
    const glm::vec4 w = rowOf(to_clip, 3);
    for (int axis = 0; axis < 3; ++axis) {
        const glm::vec4 row = rowOf(to_clip, axis);
        if (boxBeyondPlane(w + row, centre, half) || boxBeyondPlane(w - row, centre, half)) return true;
    }
    return false;
}

void planDraws(const std::vector<DrawItem>& items, const glm::mat4& view_projection, DrawPlan& plan) {
    plan.order.clear();
    plan.batches.clear();
    plan.culled = 0;
    std::vector<std::size_t> see_through;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        if (item.mesh == nullptr) continue;
        if (outsideView(view_projection, item.model, item.bounds)) {
            ++plan.culled;
            continue;
        }
        (item.transparent() ? see_through : plan.order).push_back(i);
    }
    std::stable_sort(plan.order.begin(), plan.order.end(),
                     [&](std::size_t a, std::size_t b) { return keyOf(items[a]) < keyOf(items[b]); });
    const std::size_t opaque = plan.order.size();
    addBatches(items, 0, opaque, false, plan);

    std::vector<std::pair<float, std::size_t>> by_depth;
    by_depth.reserve(see_through.size());
    for (const std::size_t i : see_through) by_depth.emplace_back(depthOf(view_projection, items[i]), i);
    std::stable_sort(by_depth.begin(), by_depth.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& entry : by_depth) plan.order.push_back(entry.second);
    addBatches(items, opaque, plan.order.size(), true, plan);
}
