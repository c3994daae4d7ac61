#include "gl/selection_outline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The edge pass reads level 3 of the mask to skip what lies far from the silhouette.
constexpr GLsizei kMaskLevels = 4;
// How far the band and its rim reach past the silhouette, in whole pixels.
constexpr int kReach = 4;

} // namespace

SelectionOutline::SelectionOutline(const std::string& mask_vs, const std::string& mask_fs, const std::string& edge_vs,
                                   const std::string& edge_fs)
    : mask_(mask_vs, mask_fs), edge_(edge_vs, edge_fs) {
    if (!valid()) return;
    glCreateFramebuffers(1, &framebuffer_);
    glCreateVertexArrays(1, &emptyVertexArray_);
}

void SelectionOutline::makeMask(int width, int height) {
    if (width == width_ && height == height_ && maskTexture_ != 0) return;
    if (maskTexture_ != 0) glDeleteTextures(1, &maskTexture_);
    glCreateTextures(GL_TEXTURE_2D, 1, &maskTexture_);
    glTextureStorage2D(maskTexture_, kMaskLevels, GL_R8, width, height);
    glTextureParameteri(maskTexture_, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTextureParameteri(maskTexture_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0, maskTexture_, 0);
    width_ = width;
    height_ = height;
}

void SelectionOutline::draw(const std::vector<Shape>& shapes, int width, int height, const glm::vec4& region) {
    if (!valid() || shapes.empty() || width <= 0 || height <= 0) return;
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    makeMask(width, height);

    // The mask: every shape's whole silhouette, hidden or not.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width, height);
    const GLfloat nothing[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearNamedFramebufferfv(framebuffer_, GL_COLOR, 0, nothing);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    for (const Shape& shape : shapes) {
        if (shape.mesh == nullptr) continue;
        mask_["matrix"] = shape.matrix;
        mask_.use();
        shape.mesh->draw();
    }
    glBindVertexArray(0);
    glGenerateTextureMipmap(maskTexture_);

    // The band, over the framebuffer the caller had bound.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
    glViewport(0, 0, width, height);
    edge_["mask"] = 0;
    edge_["colour"] = kColour;
    edge_["rim_colour"] = kRimColour;
    edge_["band_width"] = kBandPixels;
    edge_.use();
    glBindTextureUnit(0, maskTexture_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Only about the region the shapes cover: the pass costs the software GL a few
    // milliseconds over the whole view.
    const int left = std::max(0, static_cast<int>(std::floor(region.x)) - kReach);
    const int right = std::min(width, static_cast<int>(std::ceil(region.z)) + kReach);
    const int bottom = std::max(0, height - static_cast<int>(std::ceil(region.w)) - kReach);
    const int top = std::min(height, height - static_cast<int>(std::floor(region.y)) + kReach);
    if (right > left && top > bottom) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(left, bottom, right - left, top - bottom);
        glBindVertexArray(emptyVertexArray_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glDisable(GL_SCISSOR_TEST);
    }
    glDisable(GL_BLEND);
    glBindTextureUnit(0, 0);
}

void SelectionOutline::release() {
    if (maskTexture_ != 0) glDeleteTextures(1, &maskTexture_);
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (emptyVertexArray_ != 0) glDeleteVertexArrays(1, &emptyVertexArray_);
    maskTexture_ = framebuffer_ = emptyVertexArray_ = 0;
    width_ = height_ = 0;
    mask_.release();
    edge_.release();
}
