/*
 * Sends coloured triangles to the GL through one vertex array and one buffer, both set up once by
 * the constructor. The two public draws return early on an empty list or a failed program;
 * otherwise they clear depth and hand over to drawTriangles, which refills the buffer and draws.
 * They differ in the matrix they pass and in how much of the framebuffer they touch.
 */
#include "gl/overlay.h"

#include <cstddef>

#include <glm/gtc/matrix_transform.hpp>

OverlayDrawer::OverlayDrawer(const std::string& vs_path, const std::string& fs_path) : program_(vs_path, fs_path) {
    if (!program_.valid()) return;
    glCreateVertexArrays(1, &vertexArray_);
    glCreateBuffers(1, &buffer_);
    // The vertex array refers to the buffer object, not its store, so this attachment still holds
    // after drawTriangles gives the buffer a new store.
    glVertexArrayVertexBuffer(vertexArray_, 0, buffer_, 0, sizeof(OverlayVertex));
    glEnableVertexArrayAttrib(vertexArray_, 0);
    glVertexArrayAttribFormat(vertexArray_, 0, 3, GL_FLOAT, GL_FALSE, offsetof(OverlayVertex, position));
    glVertexArrayAttribBinding(vertexArray_, 0, 0);
    glEnableVertexArrayAttrib(vertexArray_, 1);
    glVertexArrayAttribFormat(vertexArray_, 1, 4, GL_FLOAT, GL_FALSE, offsetof(OverlayVertex, colour));
    glVertexArrayAttribBinding(vertexArray_, 1, 0);
}

void OverlayDrawer::drawTriangles(const std::vector<OverlayVertex>& triangles, const glm::mat4& matrix) {
    // A new store each time: the GL need not wait for the last frame's draw to finish.
    glNamedBufferData(buffer_, static_cast<GLsizeiptr>(triangles.size() * sizeof(OverlayVertex)), triangles.data(),
                      GL_STREAM_DRAW);
    program_["matrix"] = matrix;
    program_.use();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(vertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles.size()));
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

void OverlayDrawer::drawOverScene(const std::vector<OverlayVertex>& triangles, const glm::mat4& matrix) {
    if (!valid() || triangles.empty()) return;
    // glClear obeys the depth mask, which drawTriangles turns on only afterwards, so depth writes
    // must already be enabled on entry.
    glClear(GL_DEPTH_BUFFER_BIT);
    drawTriangles(triangles, matrix);
}

void OverlayDrawer::drawInCorner(const std::vector<OverlayVertex>& triangles, int x, int y, int size) {
    if (!valid() || triangles.empty() || size <= 0) return;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(x, y, size, size);
    // glClear ignores the viewport but obeys the scissor box; without the box the whole
    // framebuffer would lose its depth.
    glScissor(x, y, size, size);
    glEnable(GL_SCISSOR_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // z from 2 towards the eye (nearest) to -2 away.
    drawTriangles(triangles, glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, -2.0f, 2.0f));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void OverlayDrawer::release() {
    // Zeroing the names below lets a second call skip these deletes.
    if (buffer_ != 0) glDeleteBuffers(1, &buffer_);
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
    buffer_ = 0;
    vertexArray_ = 0;
    program_.release();
}
