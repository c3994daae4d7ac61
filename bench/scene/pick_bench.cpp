// What picking costs on the million-triangle grid, with no GL:
//   - a pick: the frontmost object under a pointer, for pointers over points of the
//     grid in a 1000 x 800 view that frames it at a slant (and, in the detail, pointers
//     anywhere in the view), against the same test made on every triangle one by one.
//     The goal is no visible frame: 4 ms;
//   - a pick in the moments after the model is shown, before its pick structure is
//     built: the editor builds the structure on a thread of its own once the mesh is in
//     the scene (the build takes about as long as the whole parse, so the load never
//     waits for it), and meanwhile a click tests every triangle, on a few threads. What
//     the user feels is that click, timed here while the build runs beside it as it does
//     then: no more than a frame at 60 Hz. The detail says how long that lasts (the build)
//     against the parse;
//   - the structure's size against the mesh's own arrays (positions, texture
//     coordinates, normals, indices), which the GL holds once uploaded: at most a
//     quarter more.
//
//   scene_pick_bench GRID.obj [picks (2000)]

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "formats/obj_parser.h"
#include "scene/pick.h"
#include "scene/pick_shape.h"
#include "scene/view.h"

namespace {

constexpr int kRounds = 5;
constexpr int kEveryTrianglePicks = 15;
const glm::vec2 kViewport(1000.0f, 800.0f);

std::size_t arrayBytes(const ObjGeometry& geometry) {
    return (geometry.positions.size() + geometry.texcoords.size() + geometry.normals.size()) * sizeof(float) +
           geometry.indices.size() * sizeof(std::uint32_t);
}

// The grid framed as "Fit view" frames it, seen from above at a slant.
Camera slantedCameraOn(const ObjGeometry& geometry) {
    Camera camera;
    camera.setOrbit(30.0f, -50.0f);
    const std::optional<CameraFit> fit =
        fitCamera(boundsOfPositions(geometry.positions), camera.sceneRotation, camera.fov, kViewport.x / kViewport.y);
    if (fit) {
        camera.lookAtPoint = fit->target;
        camera.distance = fit->distance;
    }
    return camera;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s GRID.obj [picks]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const int picks = argc > 2 ? std::atoi(argv[2]) : 2000;

    ObjGeometry geometry;
    std::vector<double> parse_ms;
    for (int round = 0; round < kRounds; ++round) {
        parse_ms.push_back(timeMilliseconds([&] { geometry = parseObjFile(path); }));
    }
    if (geometry.indices.empty()) {
        std::fprintf(stderr, "%s gave no triangles\n", path.c_str());
        return 1;
    }
    const PickMesh mesh = buildPickMesh(geometry);
    const Camera camera = slantedCameraOn(geometry);
    const std::vector<PickTarget> targets = {
        {modelMatrix(ObjectTransform{}, camera.sceneRotation, camera.lookAtPoint), &mesh}};
    const glm::mat4 view_projection =
        viewProjection(camera.fov, kViewport.x / kViewport.y, camera.lookAtPoint, camera.distance);
    // Pointers over points of the grid, as a click on the object makes, and over the
    // whole view, where most miss.
    std::mt19937 random(2024);
    std::uniform_int_distribution<std::size_t> vertex(0, geometry.vertexCount() - 1);
    std::uniform_real_distribution<float> x(0.0f, kViewport.x);
    std::uniform_real_distribution<float> y(0.0f, kViewport.y);
    std::vector<double> on_grid_us;
    std::vector<double> anywhere_us;
    int hits = 0;
    const auto time_pick = [&](const glm::vec2& pointer, std::vector<double>& times) {
        bool hit = false;
        times.push_back(1000.0 * timeMilliseconds([&] {
                            hit = pickFrontmost(targets, pointerRay(camera, pointer, kViewport)).has_value();
                        }));
        return hit;
    };
    for (int i = 0; i < picks; ++i) {
        const std::size_t v = vertex(random) * 3;
        const glm::vec4 clip =
            view_projection * targets[0].model *
            glm::vec4(geometry.positions[v], geometry.positions[v + 1], geometry.positions[v + 2], 1);
        const glm::vec2 over_vertex((clip.x / clip.w * 0.5f + 0.5f) * kViewport.x,
                                    (0.5f - clip.y / clip.w * 0.5f) * kViewport.y);
        hits += time_pick(over_vertex, on_grid_us) ? 1 : 0;
        time_pick(glm::vec2(x(random), y(random)), anywhere_us);
    }
    // The moments after a load: the shape picks while its hierarchy is built beside it.
    std::vector<double> build_ms;
    std::vector<double> before_built_ms;
    for (int round = 0; round < kRounds; ++round) {
        PickShape shape(geometry.positions, geometry.indices);
        const std::vector<PickTargetOf<PickShape>> shape_targets = {{targets[0].model, &shape}};
        const auto started = BenchClock::now();
        std::thread builder([&] {
            shape.buildHierarchy();
            build_ms.push_back(millisecondsSince(started));
        });
        while (!shape.hierarchyBuilt()) {
            const glm::vec2 pointer(x(random), y(random));
            const double took =
                timeMilliseconds([&] { (void)pickFrontmost(shape_targets, pointerRay(camera, pointer, kViewport)); });
            if (!shape.hierarchyBuilt()) before_built_ms.push_back(took);
        }
        builder.join();
    }
    std::vector<double> every_ms;
    for (int i = 0; i < kEveryTrianglePicks; ++i) {
        const PickRay ray = pointerRay(camera, glm::vec2(x(random), y(random)), kViewport);
        every_ms.push_back(timeMilliseconds(
            [&] { (void)hitEveryTriangle(geometry.positions, geometry.indices, targets[0].model, ray); }));
    }

    char detail[256];
    std::snprintf(detail, sizeof(detail),
                  "%zu triangles: median of %d picks on the grid (%s us, %d%% hit); anywhere in the view %.1f us (%s); "
                  "every triangle one by one %.1f ms (%s)",
                  mesh.triangleCount(), picks, rangeOf(on_grid_us, 1).c_str(), hits * 100 / picks, median(anywhere_us),
                  rangeOf(anywhere_us, 1).c_str(), median(every_ms), rangeOf(every_ms).c_str());
    printGoal("Pick on the 1M-triangle grid (us)", median(on_grid_us), "<=", 4000.0, detail);

    std::snprintf(detail, sizeof(detail),
                  "median of %zu picks anywhere in the view (%s ms) while the structure was built beside them, "
                  "for %.0f ms (%s) after the mesh was in, against the parse's %.0f ms (%s); medians of %d",
                  before_built_ms.size(), rangeOf(before_built_ms, 1).c_str(), median(build_ms),
                  rangeOf(build_ms, 0).c_str(), median(parse_ms), rangeOf(parse_ms, 0).c_str(), kRounds);
    printGoal("Pick before its structure is built, 1M grid (ms)", median(before_built_ms), "<=", 1000.0 / 60.0, detail);

    const double mb = 1024.0 * 1024.0;
    std::snprintf(detail, sizeof(detail), "%.1f MB held beside %.1f MB of mesh arrays", mesh.bytes() / mb,
                  arrayBytes(geometry) / mb);
    printGoal("Pick structure size / mesh arrays", static_cast<double>(mesh.bytes()) / arrayBytes(geometry), "<=", 1.25,
              detail);
    return 0;
}
