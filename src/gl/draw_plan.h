#pragma once

// What a frame draws and in which order, worked out without a single GL call so it can be
// tested alone: which items the view cannot show, which items share a mesh and texture and
// so go out in one instanced draw, and the order of those draws.

#include <cstddef>
#include <limits>
#include <vector>

#include <glad/gl.h>
#include <glm/glm.hpp>

struct Mesh;

// A box in the mesh's own coordinates that holds every position it draws. An item whose
// box is not known is never culled; a known box that is empty (min above max) holds
// nothing to draw.
struct LocalBox {
    glm::vec3 min = glm::vec3(0.0f);
    glm::vec3 max = glm::vec3(0.0f);
    bool known = false;
};

// Part of a mesh's index list: a model whose materials differ draws each material's
// triangles as one range, with its own colour and texture.
struct IndexRange {
    static constexpr GLuint kToTheEnd = std::numeric_limits<GLuint>::max();
    GLuint first = 0;
    GLuint count = kToTheEnd;

    bool operator==(const IndexRange& other) const { return first == other.first && count == other.count; }
};

// One thing to draw: a mesh (or one range of it) placed by model, coloured by color and,
// with a texture, the texture's colours times color. An alpha below 1, or a texture some
// of whose pixels are less than opaque, makes it see-through: such items are drawn after
// every opaque one, farthest first, blended over what lies behind them.
struct DrawItem {
    const Mesh* mesh = nullptr;
    IndexRange range;
    GLuint texture = 0; // a GL texture name; 0 for none
    glm::mat4 model = glm::mat4(1.0f);
    glm::vec4 color = glm::vec4(1.0f);
    // Where the texture lies: it is read at texcoord * (x, y) + (z, w).
    glm::vec4 textureTransform = glm::vec4(1.0f, 1.0f, 0.0f, 0.0f);
    bool translucentTexture = false;
    LocalBox bounds; // of the mesh, or of the range when it is known alone

    bool transparent() const { return color.a < 1.0f || (translucentTexture && texture != 0); }
};

// One instanced draw: instances [firstInstance, firstInstance + instanceCount) of the
// plan's order, all of one mesh, range and texture.
struct DrawBatch {
    const Mesh* mesh = nullptr;
    IndexRange range;
    GLuint texture = 0;
    std::size_t firstInstance = 0;
    std::size_t instanceCount = 0;
    bool blended = false;
};

// The batches in drawing order, the opaque ones first, and the items behind the
// instances: instance i draws items[order[i]].
struct DrawPlan {
    std::vector<std::size_t> order;
    std::vector<DrawBatch> batches;
    std::size_t culled = 0;
};

// True when no point of box, placed by model, can show through view_projection: the box
// lies wholly beyond one plane of the view's frustum. Tested in clip space against the
// box itself rather than against a world-aligned box around it, with a margin for
// rounding, so it never drops what the GL would have drawn.
bool outsideView(const glm::mat4& view_projection, const glm::mat4& model, const LocalBox& box);

// The plan for items seen through view_projection, into plan (its vectors are reused
// from frame to frame). Items outside the view are left out. The opaque ones are grouped
// by texture, then mesh and range, each group one batch in which the items keep their
// order in items; the see-through ones follow, farthest first (by the depth of their
// box's centre), consecutive ones that share mesh, range and texture in one batch.
void planDraws(const std::vector<DrawItem>& items, const glm::mat4& view_projection, DrawPlan& plan);
