// What a frame draws and in which order, without a GL context: the frustum test against
// points sampled in each box, and the batches and order the plan gives.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "gl/draw_plan.h"
#include "gl/mesh.h"

namespace {

// The editor's start camera: 45 degrees, 1000x800, ten units back from the origin.
glm::mat4 startView() {
    return glm::perspective(glm::radians(45.0f), 1.25f, 0.1f, 10000.0f) *
           glm::lookAt(glm::vec3(0.0f, 0.0f, 10.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
}

LocalBox box(const glm::vec3& min, const glm::vec3& max) { return LocalBox{min, max, true}; }

const LocalBox kUnitCube = box(glm::vec3(-0.5f), glm::vec3(0.5f));

glm::mat4 at(const glm::vec3& place) { return glm::translate(glm::mat4(1.0f), place); }

bool insideClip(const glm::vec4& clip) {
    return clip.w > 0.0f && std::abs(clip.x) <= clip.w && std::abs(clip.y) <= clip.w && std::abs(clip.z) <= clip.w;
}

// Whether any of a grid of points through the box (its corners, faces and inside) lies in
// the view: what the GL could draw of a mesh that fills the box.
bool anySampleVisible(const glm::mat4& view_projection, const glm::mat4& model, const LocalBox& local) {
    constexpr int kSteps = 8;
    for (int i = 0; i <= kSteps; ++i)
        for (int j = 0; j <= kSteps; ++j)
            for (int k = 0; k <= kSteps; ++k) {
                const glm::vec3 t(i, j, k);
                const glm::vec3 point = local.min + (local.max - local.min) * t / static_cast<float>(kSteps);
                if (insideClip(view_projection * model * glm::vec4(point, 1.0f))) return true;
            }
    return false;
}

TEST(OutsideView, BoxesBeyondAPlaneAreOutAndBoxesTouchingTheViewAreIn) {
    // At distance 10 the view reaches about 4.14 up and 5.18 to the side.
    struct Row {
        const char* what;
        glm::mat4 model;
        LocalBox local;
        bool outside;
    };
    const glm::mat4 turned = glm::rotate(at(glm::vec3(6.2f, 0.0f, 0.0f)), glm::radians(45.0f), glm::vec3(0, 0, 1));
    const Row rows[] = {
        {"in the middle", glm::mat4(1.0f), kUnitCube, false},
        {"far to the left", at(glm::vec3(-20.0f, 0.0f, 0.0f)), kUnitCube, true},
        {"far to the right", at(glm::vec3(20.0f, 0.0f, 0.0f)), kUnitCube, true},
        {"above", at(glm::vec3(0.0f, 6.0f, 0.0f)), kUnitCube, true},
        {"below", at(glm::vec3(0.0f, -6.0f, 0.0f)), kUnitCube, true},
        {"behind the eye", at(glm::vec3(0.0f, 0.0f, 12.0f)), kUnitCube, true},
        {"between the eye and the near plane", at(glm::vec3(0.0f, 0.0f, 9.95f)),
         box(glm::vec3(-0.01f), glm::vec3(0.01f)), true},
        {"beyond the far plane", at(glm::vec3(0.0f, 0.0f, -10100.0f)), kUnitCube, true},
        {"across the left edge", at(glm::vec3(-5.4f, 0.0f, 0.0f)), kUnitCube, false},
        {"across the top edge", at(glm::vec3(0.0f, 4.5f, 0.0f)), kUnitCube, false},
        {"around the eye", at(glm::vec3(0.0f, 0.0f, 10.0f)), kUnitCube, false},
        {"a long thin box reaching in from outside", at(glm::vec3(-30.0f, 0.0f, 0.0f)),
         box(glm::vec3(-1.0f, -0.1f, -0.1f), glm::vec3(26.0f, 0.1f, 0.1f)), false},
        // Its world-aligned box would reach into the view; the turned box does not.
        {"turned, its corner short of the right edge", turned, kUnitCube, true},
        {"scaled up from outside into the view", glm::scale(at(glm::vec3(8.0f, 0.0f, 0.0f)), glm::vec3(6.0f)),
         kUnitCube, false},
        {"unknown box", at(glm::vec3(-20.0f, 0.0f, 0.0f)), LocalBox{}, false},
        {"known but empty", glm::mat4(1.0f), box(glm::vec3(1.0f), glm::vec3(-1.0f)), true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.outside, outsideView(startView(), row.model, row.local)) << row.what;
        if (row.local.known && !(row.local.min.x > row.local.max.x)) {
            EXPECT_EQ(!row.outside, anySampleVisible(startView(), row.model, row.local)) << row.what << " (sampled)";
        }
    }
}

// Random boxes, turned, scaled and placed all round the view: none that shows any point is
// culled, and most that show none are.
TEST(OutsideView, NeverCullsABoxOfWhichAnyPointShows) {
    std::mt19937 random(29);
    std::uniform_real_distribution<float> place(-25.0f, 25.0f), size(0.05f, 4.0f), angle(0.0f, 6.283f);
    const glm::mat4 view = startView();
    int culled = 0;
    int hidden = 0;
    for (int i = 0; i < 3000; ++i) {
        const glm::vec3 where(place(random), place(random) * 0.6f, place(random) - 5.0f);
        glm::mat4 model = glm::rotate(at(where), angle(random), glm::normalize(glm::vec3(1.0f, 2.0f, 3.0f)));
        model = glm::scale(model, glm::vec3(size(random), size(random), size(random)));
        const LocalBox local = kUnitCube;
        const bool outside = outsideView(view, model, local);
        const bool seen = anySampleVisible(view, model, local);
        ASSERT_FALSE(outside && seen) << "box " << i << " at " << where.x << ", " << where.y << ", " << where.z
                                      << " shows and was culled";
        hidden += seen ? 0 : 1;
        culled += outside ? 1 : 0;
    }
    EXPECT_GT(culled, hidden * 8 / 10) << culled << " culled of " << hidden << " that show nothing";
}

// Four meshes stand in for real ones: the plan only compares their addresses.
Mesh kMeshes[4];
constexpr GLuint kWood = 7;
constexpr GLuint kStone = 9;

DrawItem item(int mesh, GLuint texture, const glm::vec3& place, float alpha = 1.0f) {
    DrawItem drawn;
    drawn.mesh = &kMeshes[mesh];
    drawn.texture = texture;
    drawn.model = at(place);
    drawn.color = glm::vec4(1.0f, 1.0f, 1.0f, alpha);
    drawn.bounds = kUnitCube;
    return drawn;
}

// "mesh/texture:item,item,..." for each batch, "+" before a blended one.
std::string describe(const DrawPlan& plan, const std::vector<DrawItem>& items) {
    std::string text;
    for (const DrawBatch& batch : plan.batches) {
        if (!text.empty()) text += " ";
        if (batch.blended) text += "+";
        text += std::to_string(batch.mesh - kMeshes) + "/" + std::to_string(batch.texture) + ":";
        for (std::size_t i = 0; i < batch.instanceCount; ++i) {
            const std::size_t index = plan.order[batch.firstInstance + i];
            if (items[index].mesh != batch.mesh || items[index].texture != batch.texture) return "mixed batch";
            text += (i > 0 ? "," : "") + std::to_string(index);
        }
    }
    return text;
}

TEST(PlanDraws, GroupsOpaqueItemsByTextureAndMeshKeepingTheirOrderWithin) {
    const std::vector<DrawItem> items = {
        item(1, kWood, glm::vec3(0.0f)),  item(0, 0, glm::vec3(1.0f)),      item(1, kWood, glm::vec3(-1.0f)),
        item(0, kStone, glm::vec3(2.0f)), item(0, 0, glm::vec3(-2.0f)),     item(1, 0, glm::vec3(0.0f, 1.0f, 0.0f)),
        item(1, kWood, glm::vec3(0.5f)),  item(0, kStone, glm::vec3(3.0f)),
    };
    DrawPlan plan;
    planDraws(items, startView(), plan);
    EXPECT_EQ("0/0:1,4 1/0:5 1/7:0,2,6 0/9:3,7", describe(plan, items));
    EXPECT_EQ(0u, plan.culled);
}

TEST(PlanDraws, LeavesOutWhatTheViewCannotShowAndItemsWithoutAMesh) {
    std::vector<DrawItem> items = {item(2, 0, glm::vec3(0.0f)), item(2, 0, glm::vec3(40.0f, 0.0f, 0.0f)),
                                   item(2, 0, glm::vec3(1.0f)), item(2, 0, glm::vec3(0.0f, 0.0f, 30.0f)),
                                   item(3, 0, glm::vec3(-1.0f))};
    items[4].mesh = nullptr;
    DrawPlan plan;
    planDraws(items, startView(), plan);
    EXPECT_EQ("2/0:0,2", describe(plan, items));
    EXPECT_EQ(2u, plan.culled);
}

TEST(PlanDraws, SeeThroughItemsComeLastFarthestFirstBlended) {
    const std::vector<DrawItem> items = {
        item(0, 0, glm::vec3(0.0f, 0.0f, -2.0f), 0.5f),  // middle
        item(1, 0, glm::vec3(0.0f)),                     // opaque
        item(0, 0, glm::vec3(0.0f, 0.0f, -6.0f), 0.5f),  // farthest
        item(0, 0, glm::vec3(1.0f, 0.0f, -4.0f), 0.25f), // second farthest, same mesh: one batch with it
        item(1, 0, glm::vec3(0.0f, 0.0f, 3.0f), 0.5f),   // nearest
        item(0, 0, glm::vec3(0.0f, 0.0f, 40.0f), 0.5f),  // behind the eye
    };
    DrawPlan plan;
    planDraws(items, startView(), plan);
    EXPECT_EQ("1/0:1 +0/0:2,3,0 +1/0:4", describe(plan, items));
    EXPECT_EQ(1u, plan.culled);
}

// A texture with pixels less than opaque makes its item see-through at full alpha; the
// flag means nothing without the texture.
TEST(PlanDraws, ItemsOfATranslucentTextureAreSeeThrough) {
    std::vector<DrawItem> items = {item(0, kWood, glm::vec3(0.0f, 0.0f, -2.0f)), item(1, kStone, glm::vec3(0.0f)),
                                   item(2, 0, glm::vec3(1.0f))};
    items[0].translucentTexture = true;
    items[2].translucentTexture = true;
    DrawPlan plan;
    planDraws(items, startView(), plan);
    EXPECT_EQ("2/0:2 1/9:1 +0/7:0", describe(plan, items));
}

TEST(PlanDraws, RangesOfOneMeshAreBatchesOfTheirOwn) {
    std::vector<DrawItem> items = {item(0, 0, glm::vec3(0.0f)), item(0, 0, glm::vec3(0.0f)),
                                   item(0, 0, glm::vec3(1.0f))};
    items[0].range = IndexRange{0, 6};
    items[1].range = IndexRange{6, 12};
    items[2].range = IndexRange{0, 6};
    DrawPlan plan;
    planDraws(items, startView(), plan);
    ASSERT_EQ(2u, plan.batches.size());
    EXPECT_EQ("0/0:0,2 0/0:1", describe(plan, items));
    EXPECT_EQ((IndexRange{6, 12}), plan.batches[1].range);
}

} // namespace
