#pragma once

#include <vector>

#include <glad/gl.h>
#include <glm/glm.hpp>

#include "gl/draw_plan.h"

class ShaderProgram;

// Draws a frame's items through the scene program (resource/vs.vert and fs.frag) as
// planDraws orders them: one instanced draw per batch, each instance's model matrix,
// colour and texture placement read from a buffer this renderer fills every frame. It draws the same picture as
// drawing every item on its own with the program's uniforms, save where two surfaces of
// different items lie at exactly the same depth, which the new order may settle the
// other way.
//
// Its own vertex array points at each batch's mesh buffers in turn, so the meshes' vertex
// arrays are never changed. Made on the first draw, in the context current then; GUI
// thread only. Leaves vertex array 0 bound and texture unit 0 active.
class SceneRenderer {
public:
    SceneRenderer() = default;
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Draws items seen through view_projection with prog, depth testing as the caller set it.
    void draw(ShaderProgram& prog, const std::vector<DrawItem>& items, const glm::mat4& view_projection);
    // Deletes the GL objects; the next draw makes them again.
    void release();

    // The plan of the last draw, for whoever wants to know what it cost.
    const DrawPlan& lastPlan() const { return plan_; }

private:
    struct Instance {
        glm::mat4 model;
        glm::vec4 color;
        glm::vec4 textureTransform;
    };

    void makeObjects();
    void uploadInstances(const std::vector<DrawItem>& items);
    void pointAtMesh(const Mesh& mesh);
    void drawBatch(const DrawBatch& batch);

    GLuint vao_ = 0;
    GLuint instanceBuffer_ = 0;
    std::size_t instanceCapacity_ = 0;
    DrawPlan plan_;
    std::vector<Instance> instances_;
};
