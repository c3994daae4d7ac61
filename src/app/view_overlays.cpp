/*
 * Draws the editor's aids over a scene that is already in the framebuffer. The drawers are built
 * together on the first call and kept for the rest of the run; one that failed is null, and the
 * steps that need it are skipped. The grid and the outline share one view-projection made from the
 * framebuffer's size, while the handle's frame brings its own, made from the window's size.
 */
#include "app/view_overlays.h"

#include <memory>
#include <string>

#include <glad/gl.h>

#include "app/asset_paths.h"
#include "app/editor.h"
#include "app/messages.h"
#include "gl/ground_grid.h"
#include "gl/overlay.h"
#include "gl/selection_outline.h"
#include "scene/handle_shapes.h"

namespace {

struct Overlays {
    std::unique_ptr<GroundGrid> grid;
    std::unique_ptr<SelectionOutline> outline;
    std::unique_ptr<OverlayDrawer> overlay;
};

std::string shaderPath(const char* name) { return locateAsset(std::string("resource/") + name); }

// Keeps what was built, or says why not and gives null.
template <typename Drawer>
std::unique_ptr<Drawer> keptIfValid(std::unique_ptr<Drawer> drawer, const char* what) {
    if (drawer->valid()) return drawer;
    postMessage(MessageKind::Error, std::string("The view draws no ") + what + ": " + drawer->failure());
    return nullptr;
}

// tried is set before anything is built, so a drawer that fails is not built again, nor its error
// posted again, on every frame. Building waits for the first call because the GL context must be
// current by then.
Overlays& overlays() {
    static Overlays made;
    static bool tried = false;
    if (tried) return made;
    tried = true;
    made.grid = keptIfValid(std::make_unique<GroundGrid>(shaderPath("grid.vert"), shaderPath("grid.frag")), "grid");
    made.outline = keptIfValid(
        std::make_unique<SelectionOutline>(shaderPath("outline_mask.vert"), shaderPath("outline_mask.frag"),
                                           shaderPath("outline_edge.vert"), shaderPath("outline_edge.frag")),
        "selection outline");
    made.overlay =
        keptIfValid(std::make_unique<OverlayDrawer>(shaderPath("overlay.vert"), shaderPath("overlay.frag")), "handles");
    return made;
}

glm::mat4 viewProjectionOf(const Camera& camera, int width, int height) {
    return viewProjection(camera.fov, aspectOf(width, height), camera.lookAtPoint, camera.distance);
}

// The depth test is on for the grid alone, so that objects already in the depth buffer can hide
// the parts behind them. The orbit goes into the matrix, which makes the grid turn with the scene
// about the look-at point.
void drawGrid(GroundGrid& grid, const Camera& camera, const glm::mat4& view_projection) {
    const GridPlacement placement = groundGridFor(camera);
    glEnable(GL_DEPTH_TEST);
    grid.draw(view_projection * orbitAbout(camera.sceneRotation, camera.lookAtPoint), placement.centre,
              placement.spacing, placement.extent);
    glDisable(GL_DEPTH_TEST);
}

// The selected object's mesh, or its marker's, where the frame draws it.
void drawOutline(SelectionOutline& outline, const Scene& scene, const Camera& camera, const SceneObject& object,
                 const glm::mat4& view_projection, int width, int height) {
    const MeshAsset* mesh = object.mesh.get();
    glm::mat4 model(1.0f);
    // The same choice between mesh and marker, with the same matrices, as objectUnderPointer
    // makes, so the outline surrounds the shape that a click picks. With neither loaded there is
    // nothing to outline.
    if (mesh != nullptr && mesh->loaded()) {
        model = modelMatrix(object, camera.sceneRotation, camera.lookAtPoint);
    } else {
        const MeshRef marker = scene.meshes.findBuiltin(kPlaceholderMesh);
        if (marker == nullptr || !marker->loaded()) return;
        mesh = marker.get();
        model = placeholderMatrix(object, camera.sceneRotation, camera.lookAtPoint) * unitBoxMatrix(marker->bounds);
    }
    const glm::mat4 clip = view_projection * model;
    const ScreenRect region =
        projectedBounds(mesh->bounds, clip, glm::vec2(static_cast<float>(width), static_cast<float>(height)));
    // The region holds the projected bounds' smaller corner in x and y and the larger one in z and
    // w.
    outline.draw({{&mesh->handle, clip}}, width, height, glm::vec4(region.min, region.max));
}

void drawHandle(OverlayDrawer& overlay, const Editor& editor, const SceneObject& object) {
    const ViewEditing& view = editor.view;
    // Measured in window pixels, the pointer's units, not in framebuffer pixels: where the display
    // scales by 2, an 800x600 window has a 1600x1200 framebuffer, and the handle is still laid out
    // for 800x600.
    const HandleFrame frame = handleFrame(editor.camera, view.window, transformOf(object), view.mode);
    if (!frame.visible) return;
    // During a drag the dragged part stays lit, even when the pointer strays off it or over
    // another part.
    const HandlePart lit = view.dragging ? view.dragging->drag.part : view.hovered;
    overlay.drawOverScene(handleTriangles(frame, view.mode, lit), frame.viewProjection);
}

} // namespace

void drawViewOverlays(const Editor& editor, int width, int height) {
    Overlays& made = overlays();
    const Camera& camera = editor.camera;
    const glm::mat4 view_projection = viewProjectionOf(camera, width, height);
    if (editor.view.showGrid && made.grid) drawGrid(*made.grid, camera, view_projection);
    // Null when the scene holds no such object, which leaves out both the outline and the handle.
    const SceneObject* selected = editor.scene.find(editor.view.selected);
    if (selected != nullptr && made.outline)
        drawOutline(*made.outline, editor.scene, camera, *selected, view_projection, width, height);
    if (selected != nullptr && made.overlay) drawHandle(*made.overlay, editor, *selected);
    // The handle's drawer also draws the axis indicator, so both are missing if it could not be
    // built.
    if (editor.view.showAxes && made.overlay) {
        made.overlay->drawInCorner(axisIndicatorTriangles(camera.sceneRotation, kAxisIndicatorPixels),
                                   kAxisIndicatorMargin, kAxisIndicatorMargin, kAxisIndicatorPixels);
    }
}
