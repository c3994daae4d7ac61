#include "app/control_panel.h"

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "app/file_requests.h"
#include "app/messages_window.h"
#include "app/scene.h"

namespace {

// Index k is mesh slot k.
const char* const items[] = {"sphere", "cube", "cylinder", "torus", "cone"};
constexpr int kPrimitiveCount = 5;

// A button that can be greyed out. Dear ImGui 1.86 still lets keyboard navigation
// activate a disabled item, so its press is ignored here as well.
bool buttonEnabledIf(bool enabled, const char* label) {
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::Button(label, ImVec2(0, 0));
    ImGui::EndDisabled();
    return pressed && enabled;
}

void addSelectedPrimitive() {
    if (selectedPrimitive == -1) return;
    SceneObject object;
    object.meshId = selectedPrimitive + 1;
    object.name = meshNames[selectedPrimitive];
    appendObject(object);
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
    // One load at a time: the buttons that start one wait for it.
    if (buttonEnabledIf(!loadInProgress(), "Load obj")) loadMeshRequested = true;
    ImGui::PopItemWidth();
    drawStatusRow();
}

void drawObjectBlock(int i) {
    SceneObject& object = objects[i];
    ImGui::TextColored(ImVec4(1.0f, 1.0f, 0.0f, 1.0f), "ID: %d", i + 1);
    ImGui::SameLine();
    ImGui::Text("Name: %s", object.name.c_str());
    ImGui::Text("color:");
    ImGui::SameLine();
    // Every block has the same labels; its own ID scope keeps the widgets apart.
    ImGui::PushID(i);
    ImGui::ColorEdit3("##color", &object.color.x);
    ImGui::InputFloat3("Trans", &object.translation.x, "%.3f");
    ImGui::InputFloat3("Rot", &object.rotation.x, "%.3f");
    ImGui::InputFloat3("Scale", &object.scale.x, "%.3f");
    if (buttonEnabledIf(!loadInProgress(), "Load Texture")) {
        loadTextureRequested = true;
        textureTarget = i + 1;
    }
    ImGui::PopID();
    ImGui::Separator();
}

} // namespace

void buildControlPanel() {
    drawTopRows();
    handleFileDialog();
    ImGui::Separator();
    ImGui::Text("All objects: ");
    ImGui::Separator();
    for (int i = 0; i < objectCount; ++i) drawObjectBlock(i);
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
