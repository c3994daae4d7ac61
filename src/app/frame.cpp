#include "app/frame.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

#include "app/control_panel.h"
#include "app/file_requests.h"
#include "app/viewer_input.h"
#include "shader/shader_program.h"

namespace {

// One step below the float nearest to pi; kept so angles match the editor's history.
constexpr float kPi = 3.1415925f;
constexpr float kAspect = 1.3333334f;
constexpr float kNear = 0.1f;
constexpr float kFar = 10000.0f;

float radians(float degrees) { return degrees * kPi / 180.0f; }

glm::mat4 rotateAbout(float degrees, const glm::vec3& axis) {
    return glm::rotate(glm::mat4(1.0f), radians(degrees), axis);
}

// While the loader thread reads a file, a frame starts at most this often. The progress
// bar needs no more, and on a machine of two cores the software GL's drawing would
// otherwise take the CPU the loader needs; input still wakes the loop at once.
constexpr double kLoadingFrameSeconds = 1.0 / 30.0;

const glm::vec3 kXAxis(1.0f, 0.0f, 0.0f);
const glm::vec3 kYAxis(0.0f, 1.0f, 0.0f);
const glm::vec3 kZAxis(0.0f, 0.0f, 1.0f);

void drawObject(ShaderProgram& prog, int index) {
    SceneObject& object = objects[index];
    prog["model"] = modelMatrix(object, sceneRotation);
    if (object.hasTexture) {
        prog["have_texture"] = 1;
        object.color = glm::vec3(1.0f, 1.0f, 1.0f);
        prog["text"] = index;
        textures[object.textureId - 1].bind(static_cast<GLuint>(index));
    } else {
        prog["have_texture"] = 0;
    }
    prog["object_color"] = object.color;
    prog.use();
    meshes[object.meshId - 1].draw();
}

} // namespace

glm::mat4 viewProjection(float fov_degrees) {
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f, 0.0f, 10.0f), glm::vec3(0.0f, 0.0f, 0.0f), kYAxis);
    const float fovy = fov_degrees / 180.0f * kPi;
    const glm::mat4 projection = glm::perspective(fovy, kAspect, kNear, kFar);
    return projection * view;
}

glm::mat4 modelMatrix(const SceneObject& object, const glm::vec3& scene_rotation) {
    return rotateAbout(scene_rotation.x, kXAxis) * rotateAbout(scene_rotation.y, kYAxis) *
           glm::translate(glm::mat4(1.0f), object.translation) * rotateAbout(object.rotation.x, kXAxis) *
           rotateAbout(object.rotation.y, kYAxis) * rotateAbout(object.rotation.z, kZAxis) *
           glm::scale(glm::mat4(1.0f), object.scale);
}

void drawScene(ShaderProgram& prog) {
    prog["vp"] = viewProjection(fov);
    for (int i = 0; i < objectCount; ++i) drawObject(prog, i);
}

void runFrame(GLFWwindow* window, ShaderProgram& prog) {
    const double started = glfwGetTime();
    renderFrame(window, prog);
    glfwSwapBuffers(window);
    if (!loadIsReading()) return;
    const double rest = kLoadingFrameSeconds - (glfwGetTime() - started);
    if (rest > 0.0) glfwWaitEventsTimeout(rest);
}

void renderFrame(GLFWwindow* window, ShaderProgram& prog) {
    pollMiddleButton(window);
    glfwPollEvents();

    int display_w = 0;
    int display_h = 0;
    glfwGetFramebufferSize(window, &display_w, &display_h);
    glViewport(0, 0, display_w, display_h);
    glClearColor(backgroundColor.x, backgroundColor.y, backgroundColor.z, backgroundColor.w);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glEnable(GL_DEPTH_TEST);
    drawScene(prog);
    glDisable(GL_DEPTH_TEST);

    drawControlPanel();
}
