#include "app/ui/control_panel.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "app/file_requests.h"
#include "app/frame.h"
#include "app/mesh_bounds.h"
#include "app/ui/messages_window.h"
#include "scene/scene.h"
#include "scene/view.h"

namespace {

// Index k is mesh slot k.
const char* const items[] = {"sphere", "cube", "cylinder", "torus", "cone"};
constexpr int kPrimitiveCount = 5;

// The object count the list was last drawn with: a larger count means objects were
// added, and the list scrolls to show the newest.
int objectCountShown = 0;

// A button greyed out while disabled. Its press is also ignored then: in Dear ImGui 1.86
// an activation by identifier, the way keyboard navigation activates, still reaches a
// disabled button.
bool buttonUnless(bool disabled, const char* label) {
    ImGui::BeginDisabled(disabled);
    const bool pressed = ImGui::Button(label, ImVec2(0, 0));
    ImGui::EndDisabled();
    return pressed && !disabled;
}

void addSelectedPrimitive() {
    if (selectedPrimitive == -1) return;
    SceneObject object;
    object.meshId = selectedPrimitive + 1;
    object.name = meshNames[selectedPrimitive];
    appendObject(object);
}

void drawSceneButtons() {
    // A texture load keeps the index of the object it is for, so objects stay put until
    // it ends.
    if (buttonUnless(loadInProgress(), "Clear")) clearObjects();
    ImGui::SameLine();
    if (ImGui::Button("Reset view", ImVec2(0, 0))) resetView();
    ImGui::SameLine();
    if (ImGui::Button("Fit view", ImVec2(0, 0))) fitViewToObjects(currentAspect());
}

// Each opens the file dialog, so each waits, as the load buttons do, while it is open.
void drawSceneFileButtons() {
    if (buttonUnless(fileRequestPending(), "Open scene")) openSceneRequested = true;
    ImGui::SameLine();
    if (buttonUnless(fileRequestPending(), "Save scene")) saveSceneRequested = true;
    ImGui::SameLine();
    if (buttonUnless(fileRequestPending(), "Save image")) saveImageRequested = true;
}

void drawTopRows() {
    ImGui::ColorEdit3("background color", &backgroundColor.x);
    const float framerate = ImGui::GetIO().Framerate;
    ImGui::Text("Application average %.3f ms/frame (%.1f FPS)", 1000.0f / framerate, framerate);
    ImGui::PushItemWidth(80);
    // No visible label; Dear ImGui 1.86 refuses an empty identifier at a window's root.
    ImGui::Combo("##primitive", &selectedPrimitive, items, kPrimitiveCount);
    ImGui::SameLine();
    if (ImGui::Button("ADD", ImVec2(0, 0))) addSelectedPrimitive();
    ImGui::SameLine();
    ImGui::Text("or");
    ImGui::SameLine();
    // One opening of the dialog serves one request: a second load waits for it to close.
    if (buttonUnless(fileRequestPending(), "Load obj")) loadMeshRequested = true;
    ImGui::PopItemWidth();
    drawStatusRow();
    drawSceneButtons();
    drawSceneFileButtons();
}

void drawTextureButtons(int i) {
    SceneObject& object = objects[i];
    if (buttonUnless(fileRequestPending(), "Load Texture")) {
        loadTextureRequested = true;
        textureTarget = i + 1;
    }
    if (!object.hasTexture) return;
    ImGui::SameLine();
    if (ImGui::Button("Remove Texture", ImVec2(0, 0))) object.hasTexture = false;
}

// "Delete" at the right end of the block's first line, where it is found in every block
// whatever the name's length.
bool rightAlignedDeleteButton() {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = ImGui::CalcTextSize("Delete").x + style.FramePadding.x * 2.0f;
    const float after_name = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + style.ItemSpacing.x;
    ImGui::SameLine(std::max(after_name, ImGui::GetWindowContentRegionMax().x - width));
    ImGui::BeginDisabled(loadInProgress());
    const bool pressed = ImGui::SmallButton("Delete");
    ImGui::EndDisabled();
    return pressed && !loadInProgress();
}

// Draws object i's block; true when its "Delete" was pressed.
bool drawObjectBlock(int i) {
    SceneObject& object = objects[i];
    // Every block has the same labels; its own ID scope keeps the widgets apart.
    ImGui::PushID(i);
    ImGui::TextColored(ImVec4(1.0f, 1.0f, 0.0f, 1.0f), "ID: %d", i + 1);
    ImGui::SameLine();
    ImGui::Text("Name: %s", object.name.c_str());
    const bool deleted = rightAlignedDeleteButton();
    ImGui::Text("color:");
    ImGui::SameLine();
    ImGui::ColorEdit3("##color", &object.color.x);
    ImGui::InputFloat3("Trans", &object.translation.x, "%.3f");
    ImGui::InputFloat3("Rot", &object.rotation.x, "%.3f");
    ImGui::InputFloat3("Scale", &object.scale.x, "%.3f");
    drawTextureButtons(i);
    ImGui::PopID();
    ImGui::Separator();
    return deleted;
}

// The object blocks scroll in a region of their own, so the rows above stay in view.
void drawObjectList() {
    ImGui::BeginChild("##objects", ImVec2(0, 0), false, 0);
    const bool added = objectCount > objectCountShown;
    int to_delete = -1;
    for (int i = 0; i < objectCount; ++i) {
        if (drawObjectBlock(i)) to_delete = i;
    }
    if (added) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
    // Removed after the loop so no block is drawn from a moved entry.
    if (to_delete != -1) removeObject(to_delete);
    objectCountShown = objectCount;
}

} // namespace

void buildControlPanel() {
    drawTopRows();
    handleFileDialog();
    ImGui::Separator();
    ImGui::Text("All objects: ");
    ImGui::Separator();
    drawObjectList();
    drawMessagesWindow();
}

void drawControlPanel() {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    buildControlPanel();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}
