#include "app/frame.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "app/asset_release.h"
#include "app/editor.h"
#include "app/scene_commands.h"
#include "app/scene_image.h"
#include "app/ui/control_panel.h"
#include "app/ui/question_window.h"
#include "gl/shader_program.h"

namespace {

// While the loader thread reads a file, a frame starts at most this often. The progress
// bar needs no more, and on a machine of two cores the software GL's drawing takes the
// CPU the loader needs: at 30 frames a second a 300 MB model read in 2.0 s instead of
// 1.45 s. Input and the end of the read still wake the loop at once.
constexpr double kLoadingFrameSeconds = 1.0 / 15.0;

// Each textured object binds its texture on a unit of its own, numbered by its place in
// the scene; past the units every GL 4.5 has, the numbers start again, as every object
// binds its texture just before its own draw.
constexpr int kTextureUnits = 80;

const glm::vec3 kWhite(1.0f, 1.0f, 1.0f);

// The marker of an object whose mesh is not loaded, drawn with the built-in cube.
void drawPlaceholder(ShaderProgram& prog, const Scene& scene, const Camera& camera, const SceneObject& object,
                     const MeshAsset& marker) {
    prog["model"] = placeholderMatrix(object, camera.sceneRotation, camera.lookAtPoint) * unitBoxMatrix(marker.bounds);
    prog["have_texture"] = 0;
    prog["object_color"] = placeholderColor(scene.background);
    prog.use();
    marker.handle.draw();
}

void drawObject(ShaderProgram& prog, const Scene& scene, const Camera& camera, int index, const MeshAsset* marker) {
    const SceneObject& object = scene.objectAt(index);
    if (object.mesh == nullptr || !object.mesh->loaded()) {
        if (marker != nullptr) drawPlaceholder(prog, scene, camera, object, *marker);
        return;
    }
    prog["model"] = modelMatrix(object, camera.sceneRotation, camera.lookAtPoint);
    // A texture whose file is missing leaves the object in its own colour.
    const bool textured = object.textured() && object.texture->loaded();
    if (textured) {
        const int unit = index % kTextureUnits;
        prog["have_texture"] = 1;
        prog["text"] = unit;
        Texture2D texture = object.texture->handle;
        texture.bind(static_cast<GLuint>(unit));
    } else {
        prog["have_texture"] = 0;
    }
    // The texture shows its own colours; the object's colour waits in the object.
    prog["object_color"] = textured ? kWhite : object.color;
    prog.use();
    object.mesh->handle.draw();
}

// The mesh markers are drawn with: the built-in cube, when it loaded.
const MeshAsset* placeholderMesh(const Scene& scene) {
    const MeshRef cube = scene.meshes.findBuiltin(kPlaceholderMesh);
    return cube != nullptr && cube->loaded() ? cube.get() : nullptr;
}

void drawGui(Editor& editor) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    buildGui(editor);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

} // namespace

void drawScene(ShaderProgram& prog, float aspect, const Scene& scene, const Camera& camera) {
    prog["vp"] = viewProjection(camera.fov, aspect, camera.lookAtPoint, camera.distance);
    const MeshAsset* marker = placeholderMesh(scene);
    for (int i = 0; i < scene.objectCount(); ++i) drawObject(prog, scene, camera, i, marker);
}

void buildGui(Editor& editor) {
    serveQueuedFiles(editor);
    buildControlPanel(editor);
    const std::optional<FileRequests::FileChoice> chosen =
        editor.requests.showDialog(editor.scene, editor.history, editor.loads);
    if (chosen) serveFileChoice(editor, *chosen);
    // Last, so it is drawn over everything else.
    drawQuestion(editor);
}

bool runFrame(GLFWwindow* window, ShaderProgram& prog, Editor& editor) {
    const double started = glfwGetTime();
    const bool drawn = renderFrame(window, prog, editor);
    if (drawn) glfwSwapBuffers(window);
    if (!editor.loads.isReading()) return drawn;
    const double rest = kLoadingFrameSeconds - (glfwGetTime() - started);
    if (rest > 0.0) glfwWaitEventsTimeout(rest);
    return drawn;
}

bool renderFrame(GLFWwindow* window, ShaderProgram& prog, Editor& editor) {
    editor.viewer.pollMiddleButton(window);
    glfwPollEvents();

    int display_w = 0;
    int display_h = 0;
    glfwGetFramebufferSize(window, &display_w, &display_h);
    const float aspect = aspectOf(display_w, display_h);
    if (aspect == 0.0f) return false;
    editor.aspect = aspect;

    glViewport(0, 0, display_w, display_h);
    const glm::vec3& background = editor.scene.background;
    glClearColor(background.x, background.y, background.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glEnable(GL_DEPTH_TEST);
    drawScene(prog, aspect, editor.scene, editor.camera);
    glDisable(GL_DEPTH_TEST);
    saveRequestedSceneImage(display_w, display_h);

    // Before the GUI, which only records what the user asks for, and after the scene: an
    // object a load adds is drawn from the next frame on, so the frame that ends a load
    // of a big model does not also draw it for the first time.
    editor.loads.advance(editor.scene, editor.history);
    drawGui(editor);
    releaseUnusedAssets(editor.scene);
    keepRecoveryFile(editor, glfwGetTime());
    return true;
}
