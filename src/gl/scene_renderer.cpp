/*
 * Turns a frame's draw items into instanced draws. draw() has planDraws group the items into
 * batches, writes the instances to one buffer in the plan's order, then walks the batches,
 * changing texture, mesh and blending only where they differ from the batch before. A single
 * vertex array serves all meshes: its attribute formats are fixed in makeObjects, and only its
 * buffers are swapped. The plan must be made before the upload, because each batch finds its
 * instances by their position in that order.
 */
#include "gl/scene_renderer.h"

#include <algorithm>
#include <cstdint>

#include "gl/mesh.h"
#include "gl/shader_program.h"

namespace {

// Where the scene program reads its inputs (resource/vs.vert): the mesh's three, then the
// instance's model matrix as four columns, its colour and its texture placement.
constexpr GLuint kPositionLocation = 0;
constexpr GLuint kTexcoordLocation = 1;
constexpr GLuint kNormalLocation = 2;
// A mat4 input takes four locations in a row, 3 to 6 here, so the colour starts at 7.
constexpr GLuint kModelLocation = 3;
constexpr GLuint kColorLocation = 7;
constexpr GLuint kTextureTransformLocation = 8;
// Bindings 0 to 2 carry the mesh buffers, each numbered like its location, so 3 is the first one
// free.
constexpr GLuint kInstanceBinding = 3;

// The texture unit every textured batch binds on: one texture is in use at a time.
constexpr GLint kTextureUnit = 0;

// Sets only the format and the binding number; the buffer is attached later, so a change of mesh
// leaves the formats alone.
void pointAttribute(GLuint vao, GLuint location, GLint components, GLuint relative_offset, GLuint binding) {
    glVertexArrayAttribFormat(vao, location, components, GL_FLOAT, GL_FALSE, relative_offset);
    glVertexArrayAttribBinding(vao, location, binding);
}

// A mesh buffer on the binding of the same number, or the attribute off (the GL then
// gives its constant value, as the mesh's own vertex array does).
void useMeshBuffer(GLuint vao, GLuint location, bool present, GLuint buffer, GLsizei stride) {
    if (!present) {
        glDisableVertexArrayAttrib(vao, location);
        return;
    }
    glVertexArrayVertexBuffer(vao, location, buffer, 0, stride);
    glEnableVertexArrayAttrib(vao, location);
}

// Calls draw(element buffer, first index in it, count) for each piece of mesh's index list
// that range covers.
template <typename Draw>
void forEachPiece(const Mesh& mesh, const IndexRange& range, Draw draw) {
    // The mesh stores no count for its first element buffer; it is what indexCount leaves after
    // the further pieces.
    GLuint more = 0;
    for (const GLuint count : mesh.moreIndexCounts) more += count;
    // The sum is taken in 64 bits so that a large first plus count cannot wrap, then capped at the
    // mesh's end.
    const GLuint end =
        range.count == IndexRange::kToTheEnd
            ? mesh.indexCount
            : static_cast<GLuint>(std::min<std::uint64_t>(std::uint64_t{range.first} + range.count, mesh.indexCount));
    GLuint piece_start = 0;
    // Clips the range to one piece and makes the result relative to that piece. With pieces of 6
    // and 6 and a range of 6 from index 3, end is 9: the first piece draws 3 from its index 3, the
    // second draws 3 from its index 0. Each part is a separate GL_TRIANGLES draw, so pieces and
    // ranges must break at multiples of 3.
    const auto piece = [&](GLuint buffer, GLuint piece_count) {
        const GLuint from = std::max(range.first, piece_start);
        const GLuint to = std::min(end, piece_start + piece_count);
        if (from < to) draw(buffer, from - piece_start, to - from);
        piece_start += piece_count;
    };
    piece(mesh.ebo, mesh.indexCount - more);
    for (std::size_t i = 0; i < mesh.moreEbos.size(); ++i) piece(mesh.moreEbos[i], mesh.moreIndexCounts[i]);
}

} // namespace

void SceneRenderer::makeObjects() {
    glCreateVertexArrays(1, &vao_);
    glCreateBuffers(1, &instanceBuffer_);
    // The new buffer has no storage yet; a capacity of 0 makes the next upload allocate it.
    instanceCapacity_ = 0;
    pointAttribute(vao_, kPositionLocation, 3, 0, kPositionLocation);
    pointAttribute(vao_, kTexcoordLocation, 2, 0, kTexcoordLocation);
    pointAttribute(vao_, kNormalLocation, 3, 0, kNormalLocation);
    glEnableVertexArrayAttrib(vao_, kPositionLocation);
    for (GLuint column = 0; column < 4; ++column) {
        // The offsets here and below must follow the layout of Instance: columns at 0, 16, 32 and
        // 48, colour at 64, texture placement at 80, 96 bytes in all.
        pointAttribute(vao_, kModelLocation + column, 4, column * sizeof(glm::vec4), kInstanceBinding);
        glEnableVertexArrayAttrib(vao_, kModelLocation + column);
    }
    pointAttribute(vao_, kColorLocation, 4, sizeof(glm::mat4), kInstanceBinding);
    glEnableVertexArrayAttrib(vao_, kColorLocation);
    pointAttribute(vao_, kTextureTransformLocation, 4, sizeof(glm::mat4) + sizeof(glm::vec4), kInstanceBinding);
    glEnableVertexArrayAttrib(vao_, kTextureTransformLocation);
    // Steps this binding once per instance instead of once per vertex.
    glVertexArrayBindingDivisor(vao_, kInstanceBinding, 1);
}

void SceneRenderer::release() {
    glDeleteVertexArrays(1, &vao_);
    glDeleteBuffers(1, &instanceBuffer_);
    // draw() takes a zero vao_ as the sign to make the objects again.
    vao_ = 0;
    instanceBuffer_ = 0;
    instanceCapacity_ = 0;
}

void SceneRenderer::uploadInstances(const std::vector<DrawItem>& items) {
    instances_.clear();
    // Item i goes where the plan puts it, not where it stands in items; batches count
    // firstInstance in this order.
    for (const std::size_t i : plan_.order)
        instances_.push_back(Instance{items[i].model, items[i].color, items[i].textureTransform});
    if (instances_.empty()) return;
    const auto bytes = static_cast<GLsizeiptr>(instances_.size() * sizeof(Instance));
    // New storage only when the frame outgrows the buffer: making storage is what the
    // software GL pays for, refilling it is a copy.
    if (instances_.size() > instanceCapacity_) {
        // At least doubles, so slow growth does not reallocate every frame: from 100, a frame of
        // 120 gives 200 and a frame of 500 gives 500.
        instanceCapacity_ = std::max(instances_.size(), 2 * instanceCapacity_);
        glNamedBufferData(instanceBuffer_, static_cast<GLsizeiptr>(instanceCapacity_ * sizeof(Instance)), nullptr,
                          GL_STREAM_DRAW);
    }
    glNamedBufferSubData(instanceBuffer_, 0, bytes, instances_.data());
}

void SceneRenderer::pointAtMesh(const Mesh& mesh) {
    glVertexArrayVertexBuffer(vao_, kPositionLocation, mesh.vbo[0], 0, 3 * sizeof(float));
    // Set on or off for every mesh, since the attribute keeps the state the previous mesh left.
    useMeshBuffer(vao_, kTexcoordLocation, mesh.texcoordsEnabled, mesh.vbo[1], 2 * sizeof(float));
    useMeshBuffer(vao_, kNormalLocation, mesh.normalsEnabled, mesh.vbo[2], 3 * sizeof(float));
}

void SceneRenderer::drawBatch(const DrawBatch& batch) {
    // Moving the start of the binding selects the batch's instances: firstInstance 3 starts at
    // byte 288.
    glVertexArrayVertexBuffer(vao_, kInstanceBinding, instanceBuffer_,
                              static_cast<GLintptr>(batch.firstInstance * sizeof(Instance)), sizeof(Instance));
    const auto instances = static_cast<GLsizei>(batch.instanceCount);
    forEachPiece(*batch.mesh, batch.range, [&](GLuint element_buffer, GLuint first, GLuint count) {
        glVertexArrayElementBuffer(vao_, element_buffer);
        // With an element buffer attached, the pointer argument is a byte offset, so index 3
        // becomes 12.
        glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                                reinterpret_cast<const void*>(std::uintptr_t{first} * sizeof(GLuint)), instances);
    });
}

void SceneRenderer::draw(ShaderProgram& prog, const std::vector<DrawItem>& items, const glm::mat4& view_projection) {
    planDraws(items, view_projection, plan_);
    if (plan_.batches.empty()) return;
    if (vao_ == 0) makeObjects();
    uploadInstances(items);

    prog["vp"] = view_projection;
    prog["instanced"] = 1;
    prog["text"] = kTextureUnit;
    UniformVariable& have_texture = prog["have_texture"];
    prog.use();
    glBindVertexArray(vao_);
    glActiveTexture(GL_TEXTURE0 + kTextureUnit);

    const Mesh* mesh = nullptr;
    GLuint texture = 0;
    bool first = true;
    bool blending = false;
    for (const DrawBatch& batch : plan_.batches) {
        // Blending goes on once and stays on for the rest of the loop, so the plan must put every
        // blended batch after the opaque ones.
        if (batch.blended && !blending) {
            // See-through items cover what is behind them without hiding what comes later.
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            blending = true;
        }
        if (first || batch.texture != texture) {
            // The uniform is written only when batches switch between textured and plain: textures
            // 5, 7, 0 write 1, nothing, 0. The first batch always writes it, as the program may
            // still hold the last frame's value.
            if (first || (batch.texture != 0) != (texture != 0)) have_texture = batch.texture != 0 ? 1 : 0;
            if (batch.texture != 0) glBindTexture(GL_TEXTURE_2D, batch.texture);
            texture = batch.texture;
        }
        if (batch.mesh != mesh) {
            pointAtMesh(*batch.mesh);
            mesh = batch.mesh;
        }
        first = false;
        drawBatch(batch);
    }
    if (blending) {
        // A depth mask left off would also stop the next glClear from clearing depth.
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glBindVertexArray(0);
}
