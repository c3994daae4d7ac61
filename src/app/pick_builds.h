#pragma once

#include <memory>

#include "app/loader_thread.h"
#include "scene/pick_shape.h"

// The hierarchies of the pick shapes of meshes read from files, built one after another
// on a thread of their own (started on first use) once each mesh is in the scene: the
// build would add more than the whole parse to a big model's load, so the load never
// waits for it, and until it is done a pick tests the triangles one by one. A shape that
// nothing holds any more when its turn comes (its mesh was freed) is skipped.
class PickBuilds {
public:
    PickBuilds() = default;
    // Stops as stop() does.
    ~PickBuilds() { stop(); }
    PickBuilds(const PickBuilds&) = delete;
    PickBuilds& operator=(const PickBuilds&) = delete;

    // The editor's one instance, which every load hands its shape to.
    static PickBuilds& shared();

    void build(const std::shared_ptr<PickShape>& shape);

    // Drops the builds not started, waits for the one under way and joins the thread; the
    // next build starts it again. Shapes left without a hierarchy still pick.
    void stop();

private:
    std::unique_ptr<LoaderThread> thread_;
};

// The pick shape of a mesh read from a file, its hierarchy handed to the shared builds.
// Takes geometry's positions and triangles: call it once the GL has its copy of them.
std::shared_ptr<PickShape> pickShapeBuiltAside(ObjGeometry& geometry);
