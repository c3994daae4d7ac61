#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

struct Camera;
struct ObjGeometry;

// Which object lies under the pointer, exact to the triangles the view draws. No GL: the
// triangles are a copy kept on the CPU (PickMesh), and the ray is the one the view's own
// matrices send through the pointer.

// The pointer's line of sight as the view draws it: from its point on the near plane
// (t = 0) to its point on the far plane (t = 1), in the space the objects' model
// matrices map into (the scene after the whole-scene orbit). Only what lies between the
// two planes is drawn, so only that can be picked.
struct PickRay {
    glm::dvec3 from = glm::dvec3(0.0);
    glm::dvec3 to = glm::dvec3(0.0);

    glm::dvec3 at(double t) const { return from + t * (to - from); }
};

// The ray through pointer for a view of viewport's size drawn through view_projection.
// pointer is in window coordinates as the window system gives them: (0, 0) is the
// top-left corner of the view, y grows downwards, and pixel (i, j) has its centre at
// (i + 0.5, j + 0.5). A viewport without area gives a ray of no length, which hits
// nothing.
PickRay pointerRay(const glm::mat4& view_projection, const glm::vec2& pointer, const glm::vec2& viewport);

// The same through camera as the frame draws it, at the viewport's aspect.
PickRay pointerRay(const Camera& camera, const glm::vec2& pointer, const glm::vec2& viewport);

// A mesh's triangles as picking needs them, kept on the CPU beside the GL mesh: its
// positions, the triangles that have an area (one without draws nothing) and a
// bounding-volume hierarchy over those, so a pick looks at a few dozen triangles of a
// million. Built once when the mesh is read, on any thread; read-only afterwards.
class PickMesh {
public:
    PickMesh() = default;
    // positions as x, y, z triples, indices three per triangle; a triangle naming a
    // position that is not there is left out, like one without area.
    PickMesh(std::vector<float> positions, const std::vector<std::uint32_t>& indices);

    std::size_t triangleCount() const { return indices_.size() / 3; }
    bool empty() const { return indices_.empty(); }
    // What it holds, in bytes.
    std::size_t bytes() const;

    // Where along ray the nearest of its triangles, placed by model, is met, if anywhere
    // before below. A point on a triangle's edge or corner belongs to the triangle, and the
    // test is watertight: a ray through an edge that two triangles share meets both, never
    // neither, so no ray slips between the triangles of a closed mesh; a ray that grazes
    // the mesh's outline exactly hits it. Both faces count, as the view draws both. A
    // model that flattens the mesh (a scale of 0) leaves nothing to hit.
    std::optional<double> hit(const glm::mat4& model, const PickRay& ray, double below = 1.0) const;

private:
    // A box of the hierarchy: a leaf holds count triangles from first on; an inner node
    // (count 0) has its two children at first and first + 1.
    struct Node {
        float min[3];
        std::uint32_t first;
        float max[3];
        std::uint32_t count;
    };
    void buildHierarchy(const std::vector<std::uint32_t>& indices, const std::vector<std::uint32_t>& triangles);

    std::vector<float> positions_;
    std::vector<std::uint32_t> indices_; // three per triangle, in the hierarchy's order
    std::vector<Node> nodes_;
};

// The pick mesh of a parsed OBJ file's positions and triangles.
PickMesh buildPickMesh(const ObjGeometry& geometry);

// The test PickMesh::hit makes, over every triangle one by one: the yardstick the
// hierarchy is checked and timed against, and what a PickShape picks with until its
// hierarchy is built. With threads above 1 the triangles are shared out among that many
// threads, for the same answer sooner.
std::optional<double> hitEveryTriangle(const std::vector<float>& positions, const std::vector<std::uint32_t>& indices,
                                       const glm::mat4& model, const PickRay& ray, unsigned threads = 1);

// One object as picking sees it: where its model matrix puts its mesh, which may be
// missing (an object without geometry, or one whose pick mesh is not there yet). Mesh is
// anything with PickMesh's hit: a PickMesh, or a PickShape (scene/pick_shape.h), which
// picks before its hierarchy is built.
template <typename Mesh>
struct PickTargetOf {
    glm::mat4 model = glm::mat4(1.0f);
    const Mesh* mesh = nullptr;
};
using PickTarget = PickTargetOf<PickMesh>;

struct PickHit {
    std::size_t target = 0; // index into the targets
    double t = 0.0;         // along the ray; ray.at(t) is the point hit
};

// The frontmost target the ray meets, if any. Of targets met at the very same depth the
// first wins, as the view's depth test keeps the first drawn.
template <typename Mesh>
std::optional<PickHit> pickFrontmost(const std::vector<PickTargetOf<Mesh>>& targets, const PickRay& ray) {
    std::optional<PickHit> frontmost;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].mesh == nullptr) continue;
        // Strictly before the frontmost so far: at the same depth the first one stays.
        const double below = frontmost ? std::nextafter(frontmost->t, 0.0) : 1.0;
        const std::optional<double> t = targets[i].mesh->hit(targets[i].model, ray, below);
        if (t) frontmost = PickHit{i, *t};
    }
    return frontmost;
}
