#include "app/ui/control_panel.h"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "app/editor.h"
#include "app/ui/frame_rate_line.h"
#include "app/ui/messages_window.h"
#include "app/ui/widget_probe.h"
#include "formats/editor_constants.h"

namespace {

// A button greyed out while disabled. Its press is also ignored then: in Dear ImGui 1.86
// an activation by identifier, the way keyboard navigation activates, still reaches a
// disabled button.
bool probedButton(const char* label) {
    const bool pressed = ImGui::Button(label, ImVec2(0, 0));
    probeItem(label);
    return pressed;
}

bool buttonUnless(bool disabled, const char* label) {
    ImGui::BeginDisabled(disabled);
    const bool pressed = ImGui::Button(label, ImVec2(0, 0));
    probeItem(label);
    ImGui::EndDisabled();
    return pressed && !disabled;
}

void addSelectedPrimitive(Editor& editor) {
    const int shape = editor.panel.selectedPrimitive;
    if (shape < 0 || shape >= kBuiltinMeshCount) return;
    const MeshRef mesh = editor.scene.meshes.findBuiltin(std::string(kBuiltinPrefix) + kBuiltinMeshNames[shape]);
    if (mesh == nullptr) return;
    SceneObject object;
    object.mesh = mesh;
    object.name = mesh->name;
    editor.scene.addObject(object);
}

bool fileRequestPending(const Editor& editor) { return editor.requests.pending(editor.loads); }

void drawSceneButtons(Editor& editor) {
    // A texture load keeps the index of the object it is for, so objects stay put until
    // it ends.
    if (buttonUnless(editor.loads.inProgress(), "Clear")) editor.scene.clearObjects();
    ImGui::SameLine();
    if (probedButton("Reset view")) resetView(editor.camera);
    ImGui::SameLine();
    if (probedButton("Fit view")) fitViewToObjects(editor.scene, editor.camera, editor.aspect);
}

// Each opens the file dialog, so each waits, as the load buttons do, while it is open.
void drawSceneFileButtons(Editor& editor) {
    FileRequests& requests = editor.requests;
    if (buttonUnless(fileRequestPending(editor), "Open scene")) requests.openSceneRequested = true;
    ImGui::SameLine();
    if (buttonUnless(fileRequestPending(editor), "Save scene")) requests.saveSceneRequested = true;
    ImGui::SameLine();
    if (buttonUnless(fileRequestPending(editor), "Save image")) requests.saveImageRequested = true;
}

void drawTopRows(Editor& editor) {
    ImGui::ColorEdit3("background color", &editor.scene.background.x);
    probeItem("background color");
    drawFrameRateLine(editor.redraw);
    ImGui::PushItemWidth(80);
    // No visible label; Dear ImGui 1.86 refuses an empty identifier at a window's root.
    // Item k is the mesh at library index k: the built-ins come first, in this order.
    ImGui::Combo("##primitive", &editor.panel.selectedPrimitive, kBuiltinMeshNames, kBuiltinMeshCount);
    probeItem("primitive");
    ImGui::SameLine();
    if (probedButton("ADD")) addSelectedPrimitive(editor);
    ImGui::SameLine();
    ImGui::Text("or");
    ImGui::SameLine();
    // One opening of the dialog serves one request: a second load waits for it to close.
    if (buttonUnless(fileRequestPending(editor), "Load obj")) editor.requests.loadMeshRequested = true;
    ImGui::PopItemWidth();
    drawStatusRow(editor.loads);
    drawSceneButtons(editor);
    drawSceneFileButtons(editor);
}

const ImVec4 kWarningColor(1.0f, 0.6f, 0.2f, 1.0f);

// "(missing) " or "(unreadable) " before the name of a file whose record has no data.
template <typename Asset>
std::string availabilityPrefix(const Asset& asset) {
    switch (asset.state) {
    case AssetState::Loaded:
        break;
    case AssetState::Missing:
        return "(missing) ";
    case AssetState::Unreadable:
        return "(unreadable) ";
    }
    return "";
}

// The probe key of a widget of object i's block: "object/<i>/<label>".
std::string objectKey(int i, const char* label) { return "object/" + std::to_string(i) + "/" + label; }

void drawTextureButtons(Editor& editor, int i) {
    SceneObject& object = editor.scene.objectAt(i);
    if (buttonUnless(fileRequestPending(editor), "Load Texture")) editor.requests.requestTexture(object.id());
    probeItem(objectKey(i, "Load Texture"));
    if (!object.textured()) return;
    ImGui::SameLine();
    // Said before the button, which may take the texture away.
    const std::string texture_state =
        object.texture->loaded() ? "" : availabilityPrefix(*object.texture) + object.texture->name;
    if (ImGui::Button("Remove Texture", ImVec2(0, 0))) object.texture = nullptr;
    probeItem(objectKey(i, "Remove Texture"));
    if (texture_state.empty()) return;
    ImGui::SameLine();
    ImGui::TextColored(kWarningColor, "%s", texture_state.c_str());
    probeItem(objectKey(i, "texture state"));
}

// "Delete" at the right end of the block's first line, where it is found in every block
// whatever the name's length.
bool rightAlignedDeleteButton(bool loading) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = ImGui::CalcTextSize("Delete").x + style.FramePadding.x * 2.0f;
    const float after_name = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + style.ItemSpacing.x;
    ImGui::SameLine(std::max(after_name, ImGui::GetWindowContentRegionMax().x - width));
    ImGui::BeginDisabled(loading);
    const bool pressed = ImGui::SmallButton("Delete");
    ImGui::EndDisabled();
    return pressed && !loading;
}

// Draws object i's block; true when its "Delete" was pressed.
bool drawObjectBlock(Editor& editor, int i) {
    SceneObject& object = editor.scene.objectAt(i);
    // Every block has the same labels; its own ID scope keeps the widgets apart.
    ImGui::PushID(i);
    ImGui::TextColored(ImVec4(1.0f, 1.0f, 0.0f, 1.0f), "ID: %d", i + 1);
    ImGui::SameLine();
    if (object.mesh == nullptr || object.mesh->loaded()) {
        ImGui::Text("Name: %s", object.name.c_str());
    } else {
        ImGui::TextColored(kWarningColor, "Name: %s%s", availabilityPrefix(*object.mesh).c_str(), object.name.c_str());
    }
    probeItem(objectKey(i, "name"));
    const bool deleted = rightAlignedDeleteButton(editor.loads.inProgress());
    probeItem(objectKey(i, "Delete"));
    ImGui::Text("color:");
    ImGui::SameLine();
    ImGui::ColorEdit3("##color", &object.color.x);
    probeItem(objectKey(i, "color"));
    ImGui::InputFloat3("Trans", &object.translation.x, "%.3f");
    probeItem(objectKey(i, "Trans"));
    ImGui::InputFloat3("Rot", &object.rotation.x, "%.3f");
    probeItem(objectKey(i, "Rot"));
    ImGui::InputFloat3("Scale", &object.scale.x, "%.3f");
    probeItem(objectKey(i, "Scale"));
    drawTextureButtons(editor, i);
    ImGui::PopID();
    ImGui::Separator();
    return deleted;
}

// The object blocks scroll in a region of their own, so the rows above stay in view.
void drawObjectList(Editor& editor) {
    ImGui::BeginChild("##objects", ImVec2(0, 0), false, 0);
    const int count = editor.scene.objectCount();
    const bool added = count > editor.panel.objectCountShown;
    ObjectId to_delete = kNoObject;
    for (int i = 0; i < count; ++i) {
        if (drawObjectBlock(editor, i)) to_delete = editor.scene.objectAt(i).id();
    }
    if (added) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
    // Removed after the loop so no block is drawn from a moved entry.
    if (to_delete != kNoObject) editor.scene.removeObject(to_delete);
    editor.panel.objectCountShown = editor.scene.objectCount();
}

} // namespace

void buildControlPanel(Editor& editor) {
    probeWindow("panel");
    drawTopRows(editor);
    ImGui::Separator();
    ImGui::Text("All objects: ");
    ImGui::Separator();
    drawObjectList(editor);
    drawMessagesWindow();
}
