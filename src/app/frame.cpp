#include "app/frame.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

#include "app/ui/control_panel.h"
#include "scene/view.h"
#include "app/scene_image.h"
#include "app/file_requests.h"
#include "app/ui/viewer_input.h"
#include "gl/shader_program.h"

namespace {

// One step below the float nearest to pi; kept so angles match the editor's history.
constexpr float kPi = 3.1415925f;

// The start window's 1000x800 until the first frame reports the real one.
float lastAspect = 1.25f;

float radians(float degrees) { return degrees * kPi / 180.0f; }

glm::mat4 rotateAbout(float degrees, const glm::vec3& axis) {
    return glm::rotate(glm::mat4(1.0f), radians(degrees), axis);
}

// While the loader thread reads a file, a frame starts at most this often. The progress
// bar needs no more, and on a machine of two cores the software GL's drawing takes the
// CPU the loader needs: at 30 frames a second a 300 MB model read in 2.0 s instead of
// 1.45 s. Input and the end of the read still wake the loop at once.
constexpr double kLoadingFrameSeconds = 1.0 / 15.0;

const glm::vec3 kXAxis(1.0f, 0.0f, 0.0f);
const glm::vec3 kYAxis(0.0f, 1.0f, 0.0f);
const glm::vec3 kZAxis(0.0f, 0.0f, 1.0f);
const glm::vec3 kWhite(1.0f, 1.0f, 1.0f);

void drawObject(ShaderProgram& prog, int index) {
    const SceneObject& object = objects[index];
    prog["model"] = modelMatrix(object, sceneRotation, lookAtPoint);
    if (object.hasTexture) {
        prog["have_texture"] = 1;
        prog["text"] = index;
        textures[object.textureId - 1].bind(static_cast<GLuint>(index));
    } else {
        prog["have_texture"] = 0;
    }
    // The texture shows its own colours; the object's colour waits in the table.
    prog["object_color"] = object.hasTexture ? kWhite : object.color;
    prog.use();
    meshes[object.meshId - 1].draw();
}

} // namespace

glm::mat4 modelMatrix(const SceneObject& object, const glm::vec3& scene_rotation, const glm::vec3& pivot) {
    return orbitAbout(scene_rotation, pivot) * glm::translate(glm::mat4(1.0f), object.translation) *
           rotateAbout(object.rotation.x, kXAxis) * rotateAbout(object.rotation.y, kYAxis) *
           rotateAbout(object.rotation.z, kZAxis) * glm::scale(glm::mat4(1.0f), object.scale);
}

void drawScene(ShaderProgram& prog, float aspect) {
    prog["vp"] = viewProjection(fov, aspect, lookAtPoint, cameraDistance);
    for (int i = 0; i < objectCount; ++i) drawObject(prog, i);
}

void runFrame(GLFWwindow* window, ShaderProgram& prog) {
    const double started = glfwGetTime();
    if (renderFrame(window, prog)) glfwSwapBuffers(window);
    if (!loadIsReading()) return;
    const double rest = kLoadingFrameSeconds - (glfwGetTime() - started);
    if (rest > 0.0) glfwWaitEventsTimeout(rest);
}

bool renderFrame(GLFWwindow* window, ShaderProgram& prog) {
    pollMiddleButton(window);
    glfwPollEvents();

    int display_w = 0;
    int display_h = 0;
    glfwGetFramebufferSize(window, &display_w, &display_h);
    const float aspect = aspectOf(display_w, display_h);
    if (aspect == 0.0f) return false;
    lastAspect = aspect;

    glViewport(0, 0, display_w, display_h);
    glClearColor(backgroundColor.x, backgroundColor.y, backgroundColor.z, backgroundColor.w);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glEnable(GL_DEPTH_TEST);
    drawScene(prog, aspect);
    glDisable(GL_DEPTH_TEST);
    saveRequestedSceneImage(display_w, display_h);

    drawControlPanel();
    return true;
}

float currentAspect() { return lastAspect; }
