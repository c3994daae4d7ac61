#include "scene/pick_shape.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "formats/obj_geometry.h"

namespace {

// A big mesh is tested on a few threads at once while its hierarchy is not there yet: a
// million triangles take about 20 ms on one, more than a frame. A small one is not worth
// starting a thread for.
constexpr std::size_t kTrianglesPerThread = 100000;
constexpr unsigned kMostThreads = 4;

unsigned threadsFor(std::size_t triangles) {
    const std::size_t wanted = std::max<std::size_t>(1, triangles / kTrianglesPerThread);
    return static_cast<unsigned>(
        std::min<std::size_t>({wanted, kMostThreads, std::max(1u, std::thread::hardware_concurrency())}));
}

} // namespace

PickShape::PickShape(std::vector<float> positions, std::vector<std::uint32_t> indices)
    : triangles_(std::make_shared<const Triangles>(Triangles{std::move(positions), std::move(indices)})) {}

void PickShape::buildHierarchy() {
    const std::shared_ptr<const Triangles> triangles = std::atomic_load(&triangles_);
    if (triangles == nullptr) return;
    std::atomic_store(&hierarchy_, std::shared_ptr<const PickMesh>(
                                       std::make_shared<const PickMesh>(triangles->positions, triangles->indices)));
    // A pick that began before still holds its own reference to the triangles.
    std::atomic_store(&triangles_, std::shared_ptr<const Triangles>());
}

bool PickShape::hierarchyBuilt() const { return std::atomic_load(&hierarchy_) != nullptr; }

std::optional<double> PickShape::hit(const glm::mat4& model, const PickRay& ray, double below) const {
    if (const std::shared_ptr<const PickMesh> hierarchy = std::atomic_load(&hierarchy_))
        return hierarchy->hit(model, ray, below);
    const std::shared_ptr<const Triangles> triangles = std::atomic_load(&triangles_);
    // Between the two loads the build may have finished and let the triangles go.
    if (triangles == nullptr) return std::atomic_load(&hierarchy_)->hit(model, ray, below);
    // The nearest of them all: if even that lies at or past below, nothing lies before it.
    const std::optional<double> t = hitEveryTriangle(triangles->positions, triangles->indices, model, ray,
                                                     threadsFor(triangles->indices.size() / 3));
    if (t && *t < below) return t;
    return std::nullopt;
}

std::shared_ptr<PickShape> takePickShape(ObjGeometry& geometry) {
    return std::make_shared<PickShape>(std::move(geometry.positions), std::move(geometry.indices));
}
