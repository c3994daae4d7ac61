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
#include "app/ui/axis_letters.h"
#include "app/ui/control_panel.h"
#include "app/ui/question_window.h"
#include "app/ui/view_mouse.h"
#include "app/view_overlays.h"
#include "gl/scene_renderer.h"
#include "gl/shader_program.h"

namespace {

// While the loader thread reads a file, a frame starts at most this often. The progress
// bar needs no more, and on a machine of two cores the software GL's drawing takes the
// CPU the loader needs: at 30 frames a second a 300 MB model read in 2.0 s instead of
// 1.45 s. Input and the end of the read still wake the loop at once.
constexpr double kLoadingFrameSeconds = 1.0 / 15.0;

const glm::vec4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// The box a mesh was read with, for the renderer to leave out what the view cannot show.
// A record without one (an empty box: no positions, or a mesh made without a file) is
// never left out.
LocalBox cullingBox(const MeshAsset& mesh) {
    if (mesh.bounds.empty()) return LocalBox{};
    return LocalBox{mesh.bounds.min, mesh.bounds.max, true};
}

// The marker of an object whose mesh is not loaded: the built-in cube, fitted into the
// marker's box, in the warning colour that stands out from the background.
DrawItem placeholderItem(const Scene& scene, const Camera& camera, const SceneObject& object, const MeshAsset& marker) {
    DrawItem item;
    item.mesh = &marker.handle;
    item.model = placeholderMatrix(object, camera.sceneRotation, camera.lookAtPoint) * unitBoxMatrix(marker.bounds);
    item.color = glm::vec4(placeholderColor(scene.background), 1.0f);
    item.bounds = cullingBox(marker);
    return item;
}

// The texture shows its own colours: a textured object is drawn white under it, its own
// colour waiting in the object for when the texture is removed. A texture whose file is
// missing leaves the object in its own colour.
void colourByObject(const SceneObject& object, DrawItem& item) {
    if (object.textured() && object.texture->loaded()) {
        item.texture = object.texture->handle.id;
        item.translucentTexture = object.texture->translucent;
        item.color = kWhite;
    } else {
        item.color = glm::vec4(object.color, 1.0f);
    }
}

// A part of the model's own materials: their colour, and their texture under it.
void colourByPart(const MeshPart& part, DrawItem& item) {
    item.color = part.color;
    if (part.texture == nullptr || !part.texture->loaded()) return;
    item.texture = part.texture->handle.id;
    item.translucentTexture = part.texture->translucent;
    item.textureTransform = glm::vec4(part.textureScale, part.textureOffset);
}

// The object's items into items: one for the whole mesh, or one per part while the
// model's own materials colour it. The object's opacity dims every one.
void addObjectItems(const Camera& camera, const SceneObject& object, std::vector<DrawItem>& items) {
    DrawItem whole;
    whole.mesh = &object.mesh->handle;
    whole.model = modelMatrix(object, camera.sceneRotation, camera.lookAtPoint);
    whole.bounds = cullingBox(*object.mesh);
    if (!object.showsModelMaterials()) {
        colourByObject(object, whole);
        whole.color.a *= object.opacity;
        items.push_back(whole);
        return;
    }
    for (const MeshPart& part : object.mesh->parts) {
        DrawItem item = whole;
        item.range = IndexRange{part.firstIndex, part.indexCount};
        if (part.hasMaterial) {
            colourByPart(part, item);
        } else {
            colourByObject(object, item);
        }
        item.color.a *= object.opacity;
        items.push_back(item);
    }
}

// The mesh markers are drawn with: the built-in cube, when it loaded.
const MeshAsset* placeholderMesh(const Scene& scene) {
    const MeshRef cube = scene.meshes.findBuiltin(kPlaceholderMesh);
    return cube != nullptr && cube->loaded() ? cube.get() : nullptr;
}

// The scene's objects as the renderer's items, into items (reused from frame to frame).
void sceneDrawItems(const Scene& scene, const Camera& camera, std::vector<DrawItem>& items) {
    items.clear();
    const MeshAsset* marker = placeholderMesh(scene);
    for (const SceneObject& object : scene.objects()) {
        if (object.mesh != nullptr && object.mesh->loaded()) {
            addObjectItems(camera, object, items);
        } else if (marker != nullptr) {
            items.push_back(placeholderItem(scene, camera, object, *marker));
        }
    }
}

// The first model loaded into an empty scene is framed, so a model of any size arrives
// in view; later ones leave the view where the user put it.
void modelArrived(Editor& editor, int objects_before) {
    if (!frameOnArrival(Arrival::LoadedFile, objects_before)) return;
    fitView(editor, FitWhat::Everything);
    editor.redraw.requestRedraw();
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
    // The editor has one GL context, and these live as long as it: the renderer's
    // buffers and the items, refilled every frame without new allocations.
    static SceneRenderer renderer;
    static std::vector<DrawItem> items;
    sceneDrawItems(scene, camera, items);
    renderer.draw(prog, items, viewProjection(camera.fov, aspect, camera.lookAtPoint, camera.distance));
}

void buildGui(Editor& editor) {
    serveQueuedFiles(editor);
    handleViewMouse(editor);
    drawAxisLetters(editor);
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
    // The image is of the scene alone, without the grid, the outline and the handle.
    saveRequestedSceneImage(display_w, display_h);
    drawViewOverlays(editor, display_w, display_h);

    // Before the GUI, which only records what the user asks for, and after the scene: an
    // object a load adds is drawn from the next frame on, so the frame that ends a load
    // of a big model does not also draw it for the first time.
    const int objects_before = editor.scene.objectCount();
    const ObjectId added = editor.loads.advance(editor.scene, editor.history);
    if (added != kNoObject) modelArrived(editor, objects_before);
    drawGui(editor);
    releaseUnusedAssets(editor.scene);
    keepRecoveryFile(editor, glfwGetTime());
    return true;
}
