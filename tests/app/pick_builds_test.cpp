/*
 * Casts the same rays again and again at a shape whose hierarchy another thread is building, and
 * compares each answer with one worked out beforehand by testing every triangle. The shape is
 * shared between the test and PickBuilds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "app/pick_builds.h"
#include "scene/pick_shape.h"
#include "scene/view.h"
#include "thread_waits.h"

namespace {

// A field of small random triangles, enough that the hierarchy takes a while to build.
struct Field {
    std::vector<float> positions;
    std::vector<std::uint32_t> indices;
};

Field randomField(std::uint32_t triangles) {
    // The fixed seed makes a failing ray fail again on the next run.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> centre(-4.0f, 4.0f);
    std::uniform_real_distribution<float> spread(-0.3f, 0.3f);
    Field field;
    for (std::uint32_t t = 0; t < triangles; ++t) {
        // Depth is squeezed to a tenth: centres reach 4 in x and y but only 0.4 in z.
        const glm::vec3 c(centre(random), centre(random), centre(random) * 0.1f);
        for (std::uint32_t k = 0; k < 3; ++k) {
            field.positions.insert(field.positions.end(),
                                   {c.x + spread(random), c.y + spread(random), c.z + spread(random)});
            // Triangles share no vertices: triangle 2 owns 6, 7 and 8.
            field.indices.push_back(t * 3 + k);
        }
    }
    return field;
}

// The GUI thread picks while the builder's thread makes the hierarchy: every answer, from
// before, during and after the build, is the one testing every triangle gives.
TEST(PickBuilds, PicksWhileTheHierarchyIsBuiltOnItsThreadGiveTheSameAnswers) {
    const Field field = randomField(60000);
    const Camera camera;
    const glm::vec2 viewport(1000.0f, 800.0f);
    const glm::mat4 model = modelMatrix(ObjectTransform{}, camera.sceneRotation, camera.lookAtPoint);
    std::vector<PickRay> rays;
    std::vector<std::optional<double>> expected;
    for (int i = 0; i < 40; ++i) {
        // The pointer moves diagonally from (200, 100) to (785, 685), inside the viewport
        // throughout.
        rays.push_back(pointerRay(camera, glm::vec2(200.0f + 15.0f * i, 100.0f + 15.0f * i), viewport));
        expected.push_back(hitEveryTriangle(field.positions, field.indices, model, rays.back()));
    }
    // If nearly all the rays missed, equal answers would prove little.
    ASSERT_GT(std::count_if(expected.begin(), expected.end(), [](const auto& t) { return t.has_value(); }), 10);

    PickBuilds builds;
    auto shape = std::make_shared<PickShape>(field.positions, field.indices);
    builds.build(shape);
    int rounds = 0;
    const bool built = waitUntil([&] {
        // Asked before the picks, so the last round casts all its rays at the finished hierarchy;
        // asked after them, the loop could end without such a round.
        const bool done = shape->hierarchyBuilt();
        for (std::size_t i = 0; i < rays.size(); ++i) {
            const std::optional<double> t = shape->hit(model, rays[i]);
            EXPECT_EQ(expected[i], t) << "ray " << i << " in round " << rounds;
        }
        ++rounds;
        return done;
    });
    EXPECT_TRUE(built) << "the hierarchy was built";
    const HangWatchdog watchdog("the pick builds' stop returning");
    builds.stop();
}

} // namespace
