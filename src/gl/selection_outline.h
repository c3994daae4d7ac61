#pragma once

#include <string>
#include <vector>

#include <glad/gl.h>
#include <glm/glm.hpp>

#include "gl/mesh.h"
#include "gl/shader_program.h"

// The outline of the selected object: its meshes are drawn into a mask of the
// framebuffer's size, and a pass over the framebuffer draws a band round the mask's
// silhouette, over whatever lies there (the object is outlined even where another stands
// in front of it). Inside the silhouette nothing changes, so the object keeps its colour
// and texture, and the band reads on any of them. GUI thread only, with the context
// current.
class SelectionOutline {
public:
    // Orange, as editors mark what is selected, with a dark rim beyond it.
    static constexpr glm::vec4 kColour = glm::vec4(1.0f, 0.56f, 0.08f, 1.0f);
    static constexpr glm::vec4 kRimColour = glm::vec4(0.1f, 0.05f, 0.0f, 0.85f);
    // The band's width in framebuffer pixels; the rim adds one.
    static constexpr float kBandPixels = 3.0f;

    // One mesh to outline, through matrix (the view projection times its model matrix).
    struct Shape {
        const Mesh* mesh;
        glm::mat4 matrix;
    };

    // Builds the mask's program from mask_vs and mask_fs (resource/outline_mask.vert and
    // .frag) and the band's from edge_vs and edge_fs (resource/outline_edge.vert and
    // .frag); valid() says whether both worked, failure() why not.
    SelectionOutline(const std::string& mask_vs, const std::string& mask_fs, const std::string& edge_vs,
                     const std::string& edge_fs);
    SelectionOutline(const SelectionOutline&) = delete;
    SelectionOutline& operator=(const SelectionOutline&) = delete;

    bool valid() const { return mask_.valid() && edge_.valid(); }
    const std::string& failure() const { return mask_.valid() ? edge_.failure() : mask_.failure(); }

    // Everywhere: a region no silhouette can leave.
    static constexpr glm::vec4 kEverywhere = glm::vec4(-1e9f, -1e9f, 1e9f, 1e9f);

    // Outlines the shapes together on the framebuffer bound now, width x height pixels.
    // region is where on it the shapes lie (framebuffer pixels, x right and y down from
    // the top-left: left, top, right, bottom, as scene/view's projectedBounds gives it);
    // the band is drawn only there and the few pixels it reaches beyond. Leaves that
    // framebuffer bound, its viewport the whole of it, the depth test, the scissor test
    // and blending off and no vertex array bound.
    void draw(const std::vector<Shape>& shapes, int width, int height, const glm::vec4& region = kEverywhere);

    void release();

private:
    void makeMask(int width, int height);

    ShaderProgram mask_;
    ShaderProgram edge_;
    GLuint framebuffer_ = 0;
    GLuint maskTexture_ = 0;
    GLuint emptyVertexArray_ = 0;
    int width_ = 0;
    int height_ = 0;
};
