/*
 * Hands the building of pick hierarchies to a loader thread, so the caller gets its shape back at
 * once, before the hierarchy exists.
 */
#include "app/pick_builds.h"

PickBuilds& PickBuilds::shared() {
    static PickBuilds builds;
    return builds;
}

void PickBuilds::build(const std::shared_ptr<PickShape>& shape) {
    if (shape == nullptr) return;
    if (!thread_) thread_ = std::make_unique<LoaderThread>();
    // Held weakly, so a queued job does not keep a freed mesh's shape alive.
    const std::weak_ptr<PickShape> wanted = shape;
    thread_->submit(std::make_shared<LoadJob>([wanted](LoadProgress&) {
        if (const std::shared_ptr<PickShape> still_held = wanted.lock()) still_held->buildHierarchy();
        return LoadResult{};
    }));
}

void PickBuilds::stop() {
    if (thread_) thread_->stop();
    thread_.reset();
}

std::shared_ptr<PickShape> pickShapeBuiltAside(ObjGeometry& geometry) {
    std::shared_ptr<PickShape> shape = takePickShape(geometry);
    PickBuilds::shared().build(shape);
    return shape;
}
