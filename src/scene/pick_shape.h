#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "scene/pick.h"

struct ObjGeometry;

// One mesh's triangles as picking sees them from the moment the mesh is in the scene.
// At first a pick tests every triangle one by one, which is exact but takes milliseconds
// on a big mesh; buildHierarchy then makes the PickMesh whose hierarchy answers in
// microseconds. That build takes longer than parsing the file for a million triangles,
// so the editor runs it on a thread of its own after the mesh is shown (app/pick_builds),
// never within the load. Both ways put each triangle through the same test, so a pick
// gives the same answer before and after. hit may run on one thread while
// buildHierarchy runs on another; read-only otherwise.
class PickShape {
public:
    PickShape(std::vector<float> positions, std::vector<std::uint32_t> indices);
    PickShape(const PickShape&) = delete;
    PickShape& operator=(const PickShape&) = delete;

    // Builds the hierarchy; the triangles one by one are let go once it is there. Call
    // once, on any thread.
    void buildHierarchy();
    bool hierarchyBuilt() const;

    // As PickMesh::hit: where along ray the nearest triangle placed by model is met, if
    // anywhere before below.
    std::optional<double> hit(const glm::mat4& model, const PickRay& ray, double below = 1.0) const;

private:
    struct Triangles {
        std::vector<float> positions;
        std::vector<std::uint32_t> indices;
    };
    // Read and replaced through the standard's atomic shared_ptr functions: the GUI
    // thread picks while the builder's thread swaps the one for the other.
    std::shared_ptr<const Triangles> triangles_;
    std::shared_ptr<const PickMesh> hierarchy_;
};

// The pick shape of a parsed mesh's positions and triangles, which it takes: call it once
// the GL has its copy of them. The texture coordinates and normals stay in geometry.
std::shared_ptr<PickShape> takePickShape(ObjGeometry& geometry);
