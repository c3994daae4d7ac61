#include "app/ui/control_panel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include <imgui.h>

#include "app/editor.h"
#include "app/scene_commands.h"
#include "app/ui/frame_rate_line.h"
#include "app/ui/shortcuts.h"
#include "app/ui/messages_window.h"
#include "app/ui/widget_probe.h"
#include "formats/editor_constants.h"
#include "formats/lossless_text.h"
#include "formats/regular_file.h"
#include "scene/storable_values.h"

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
    editor.history.addObject(editor.scene, object, "add " + object.name);
}

bool fileRequestPending(const Editor& editor) { return editor.requests.pending(editor.loads); }

// The scene's file name, or "Untitled", marked " *" while the scene differs from it.
void drawSceneTitle(const Editor& editor) {
    const std::string& file = editor.history.sceneFile();
    const std::string name = file.empty() ? "Untitled" : std::filesystem::path(file).filename().string();
    ImGui::Text("Scene: %s%s", printableText(name).c_str(), editor.history.unsaved() ? " *" : "");
    probeItem("scene name");
}

void drawHistoryRow(Editor& editor) {
    const bool allowed = historyMovesAllowed(editor, editor.panel.editing());
    if (buttonUnless(!allowed || !editor.history.canUndo(), "Undo")) undo(editor);
    ImGui::SameLine();
    if (buttonUnless(!allowed || !editor.history.canRedo(), "Redo")) redo(editor);
    ImGui::SameLine();
    if (editor.history.canUndo()) {
        ImGui::Text("Undo: %s", printableText(editor.history.undoLabel()).c_str());
    } else {
        ImGui::TextDisabled("Nothing to undo");
    }
    probeItem("undo line");
}

const char kBackgroundLabel[] = "change the background colour";

// Records the edits under way as steps and forgets them.
void finishEdits(Editor& editor) {
    PanelState& panel = editor.panel;
    if (panel.objectEdit)
        editor.history.recordObjectChange(editor.scene, panel.objectEdit->before, panel.objectEdit->label);
    if (panel.backgroundEdit)
        editor.history.recordBackgroundChange(editor.scene, *panel.backgroundEdit, kBackgroundLabel);
    panel.objectEdit.reset();
    panel.backgroundEdit.reset();
}

// The background colour, edited in place; one drag or typed value is one step.
void drawBackgroundColour(Editor& editor) {
    Scene& scene = editor.scene;
    const glm::vec3 before = scene.background;
    const bool changed = ImGui::ColorEdit3("background color", &scene.background.x);
    probeItem("background color");
    scene.background = colourOr(scene.background, before);
    std::optional<glm::vec3>& pending = editor.panel.backgroundEdit;
    if (ImGui::IsItemDeactivated() && pending) {
        editor.history.recordBackgroundChange(scene, *pending, kBackgroundLabel);
        pending.reset();
    }
    if (ImGui::IsItemActivated()) {
        finishEdits(editor);
        pending = before;
    }
    // A change that came without the widget being active (a colour dropped on it) is a
    // step of its own.
    if (changed && !pending) editor.history.recordBackgroundChange(scene, before, kBackgroundLabel);
}

void drawSceneButtons(Editor& editor) {
    // Objects stay as they are while a file loads, so what it gives lands in the scene
    // the file was chosen for.
    if (buttonUnless(editor.loads.inProgress(), "Clear")) clearScene(editor);
    ImGui::SameLine();
    if (probedButton("Reset view")) resetView(editor.camera);
    ImGui::SameLine();
    if (probedButton("Fit view")) fitViewToObjects(editor.scene, editor.camera, editor.aspect);
}

const char kRecentPopup[] = "recent scenes";

// The recent scenes, newest first, each probed as "recent/<i>"; one whose file has gone
// is greyed, and choosing it takes it off the list.
void drawRecentScenes(Editor& editor) {
    if (!ImGui::BeginPopup(kRecentPopup)) return;
    const std::vector<std::string> paths = editor.recent.paths(); // choosing one may change the list
    if (paths.empty()) ImGui::TextDisabled("No recent scenes");
    std::string chosen;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const bool gone = nothingAt(paths[i]);
        if (gone) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(printableText(paths[i]).c_str())) chosen = paths[i];
        ImGui::PopID();
        probeItem("recent/" + std::to_string(i));
        if (gone) ImGui::PopStyleColor();
    }
    ImGui::EndPopup();
    if (!chosen.empty()) openRecentScene(editor, chosen);
}

// Each may open the file dialog, so each waits, as the load buttons do, while it is open.
void drawSceneFileButtons(Editor& editor) {
    const bool busy = fileRequestPending(editor);
    if (buttonUnless(busy, "Open scene")) openScene(editor);
    ImGui::SameLine();
    if (buttonUnless(busy, "Open recent")) ImGui::OpenPopup(kRecentPopup);
    ImGui::SameLine();
    if (buttonUnless(busy, "Save image")) saveImage(editor);
    if (buttonUnless(busy, "Save scene")) saveScene(editor);
    ImGui::SameLine();
    if (buttonUnless(busy, "Save scene as...")) saveSceneAs(editor);
    ImGui::SameLine();
    if (buttonUnless(busy, "Export glTF...")) exportGltf(editor);
    drawRecentScenes(editor);
}

// The built-in shapes to choose from for ADD, each row probed as "primitive/<name>". No
// visible label; Dear ImGui 1.86 refuses an empty identifier at a window's root.
void drawPrimitiveCombo(int& selected) {
    const bool chosen = selected >= 0 && selected < kBuiltinMeshCount;
    const bool open = ImGui::BeginCombo("##primitive", chosen ? kBuiltinMeshNames[selected] : "");
    probeItem("primitive");
    if (!open) return;
    for (int k = 0; k < kBuiltinMeshCount; ++k) {
        if (ImGui::Selectable(kBuiltinMeshNames[k], k == selected)) selected = k;
        probeItem(std::string("primitive/") + kBuiltinMeshNames[k]);
    }
    ImGui::EndCombo();
}

void drawTopRows(Editor& editor) {
    drawSceneTitle(editor);
    drawHistoryRow(editor);
    drawBackgroundColour(editor);
    drawFrameRateLine(editor.redraw);
    ImGui::PushItemWidth(80);
    drawPrimitiveCombo(editor.panel.selectedPrimitive);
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

void removeTexture(Editor& editor, const SceneObject& object) {
    SceneObject untextured = object;
    untextured.texture = nullptr;
    editor.history.changeObject(editor.scene, untextured, "remove the texture of " + object.name);
}

void drawTextureButtons(Editor& editor, int i) {
    const SceneObject& object = editor.scene.objectAt(i);
    if (buttonUnless(fileRequestPending(editor), "Load Texture")) editor.requests.requestTexture(object.id());
    probeItem(objectKey(i, "Load Texture"));
    if (!object.textured()) return;
    ImGui::SameLine();
    // Said before the button, which may take the texture away.
    const std::string texture_state =
        object.texture->loaded() ? "" : availabilityPrefix(*object.texture) + printableText(object.texture->name);
    const bool remove = ImGui::Button("Remove Texture", ImVec2(0, 0));
    probeItem(objectKey(i, "Remove Texture"));
    if (remove) removeTexture(editor, object);
    if (texture_state.empty()) return;
    ImGui::SameLine();
    ImGui::TextColored(kWarningColor, "%s", texture_state.c_str());
    probeItem(objectKey(i, "texture state"));
}

// What a block's buttons ask for the list to do once it is drawn.
enum class BlockAction { None, Duplicate, Delete };

// "Duplicate" and "Delete" at the right end of the block's first line, where they are
// found in every block whatever the name's length.
BlockAction rightAlignedBlockButtons(bool loading, int i) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = ImGui::CalcTextSize("Duplicate").x + ImGui::CalcTextSize("Delete").x +
                        style.FramePadding.x * 4.0f + style.ItemSpacing.x;
    const float after_name = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + style.ItemSpacing.x;
    ImGui::SameLine(std::max(after_name, ImGui::GetWindowContentRegionMax().x - width));
    const bool duplicate = ImGui::SmallButton("Duplicate");
    probeItem(objectKey(i, "Duplicate"));
    ImGui::SameLine();
    ImGui::BeginDisabled(loading);
    const bool deleted = ImGui::SmallButton("Delete");
    ImGui::EndDisabled();
    probeItem(objectKey(i, "Delete"));
    if (deleted && !loading) return BlockAction::Delete;
    return duplicate ? BlockAction::Duplicate : BlockAction::None;
}

// One of the object's fields edited in place by its widget, drawn by draw: the value is
// kept storable by keep(new value, value before), and one drag or one typed edit becomes
// one step, labelled with verb. A change of a field that covers the model's own materials
// (the colour) makes the object show it instead of them.
template <typename Value, typename Keep, typename Draw>
void editedField(Editor& editor, int i, Value SceneObject::*field, const char* verb, Keep keep, Draw draw,
                 bool covers_materials = false) {
    SceneObject& object = editor.scene.objectAt(i);
    const SceneObject before = object;
    const bool changed = draw(object.*field);
    object.*field = keep(object.*field, before.*field);
    if (changed && covers_materials) object.modelMaterials = false;
    const std::string label = std::string(verb) + " " + object.name;
    std::optional<PendingObjectEdit>& pending = editor.panel.objectEdit;
    const bool mine = pending && pending->before.id() == object.id() && pending->label == label;
    // Tabbing from one field of a row to the next ends one edit and starts another in the
    // same frame: the end is recorded first.
    if (ImGui::IsItemDeactivated() && mine) {
        editor.history.recordObjectChange(editor.scene, pending->before, pending->label);
        pending.reset();
    }
    // Only one widget is active at a time: one that became active means any other edit has
    // ended, even one whose widget comes later in the frame.
    if (ImGui::IsItemActivated()) {
        finishEdits(editor);
        pending = PendingObjectEdit{before, label};
    }
    if (changed && !pending) editor.history.recordObjectChange(editor.scene, before, label);
}

glm::vec3 keptColour(const glm::vec3& value, const glm::vec3& before) { return colourOr(value, before); }
glm::vec3 keptVector(const glm::vec3& value, const glm::vec3& before) { return finiteOr(value, before); }
float keptOpacity(float value, float before) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : before; }

// The object's opacity, from 0 (unseen) to 1, narrow enough to share its row with the
// texture's buttons.
void drawOpacitySlider(Editor& editor, int i) {
    editedField(editor, i, &SceneObject::opacity, "change the opacity of", keptOpacity, [&](float& value) {
        ImGui::SetNextItemWidth(ImGui::CalcTextSize("0.000").x + ImGui::GetStyle().FramePadding.x * 4.0f);
        const bool changed = ImGui::SliderFloat("##opacity", &value, 0.0f, 1.0f, "%.2f");
        probeItem(objectKey(i, "Opacity"));
        return changed;
    });
    // Apart from the slider, so its probe covers what a click changes.
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::TextUnformatted("Opacity");
}

// For a model with materials of its own that the user's colour or texture covers: the
// button that gives the model its own materials back, the texture removed, in one step.
void drawModelMaterialsRow(Editor& editor, int i) {
    const SceneObject& object = editor.scene.objectAt(i);
    if (object.mesh == nullptr || !object.mesh->hasMaterials()) return;
    if (object.modelMaterials) return;
    const bool reset = ImGui::Button("Reset to model materials", ImVec2(0, 0));
    probeItem(objectKey(i, "Reset to model materials"));
    if (!reset) return;
    SceneObject restored = object;
    restored.modelMaterials = true;
    restored.texture = nullptr;
    finishEdits(editor);
    editor.history.changeObject(editor.scene, restored, "reset the materials of " + object.name);
}

// Draws object i's block; returns what its buttons asked for.
BlockAction drawObjectBlock(Editor& editor, int i) {
    const SceneObject& object = editor.scene.objectAt(i);
    // Every block has the same labels; its own ID scope keeps the widgets apart.
    ImGui::PushID(i);
    ImGui::TextColored(ImVec4(1.0f, 1.0f, 0.0f, 1.0f), "ID: %d", i + 1);
    ImGui::SameLine();
    const std::string name = printableText(object.name);
    if (object.mesh == nullptr || object.mesh->loaded()) {
        ImGui::Text("Name: %s", name.c_str());
    } else {
        ImGui::TextColored(kWarningColor, "Name: %s%s", availabilityPrefix(*object.mesh).c_str(), name.c_str());
    }
    probeItem(objectKey(i, "name"));
    const BlockAction action = rightAlignedBlockButtons(editor.loads.inProgress(), i);
    ImGui::Text("color:");
    ImGui::SameLine();
    editedField(
        editor, i, &SceneObject::color, "recolour", keptColour,
        [&](glm::vec3& value) {
            const float fields =
                ImGui::CalcItemWidth() - ImGui::GetFrameHeight() - ImGui::GetStyle().ItemInnerSpacing.x;
            const bool changed = ImGui::ColorEdit3("##color", &value.x);
            probeItem(objectKey(i, "color"));
            probeItemParts(objectKey(i, "color"), {"r", "g", "b"}, fields);
            return changed;
        },
        true);
    const struct {
        const char* label;
        glm::vec3 SceneObject::*field;
        const char* verb;
    } rows[] = {{"Trans", &SceneObject::translation, "move"},
                {"Rot", &SceneObject::rotation, "rotate"},
                {"Scale", &SceneObject::scale, "scale"}};
    for (const auto& row : rows) {
        editedField(editor, i, row.field, row.verb, keptVector, [&](glm::vec3& value) {
            const float fields = ImGui::CalcItemWidth();
            const bool changed = ImGui::InputFloat3(row.label, &value.x, "%.3f");
            probeItem(objectKey(i, row.label));
            probeItemParts(objectKey(i, row.label), {"x", "y", "z"}, fields);
            return changed;
        });
    }
    drawOpacitySlider(editor, i);
    ImGui::SameLine();
    drawTextureButtons(editor, i);
    drawModelMaterialsRow(editor, i);
    ImGui::PopID();
    ImGui::Separator();
    return action;
}

void applyBlockAction(Editor& editor, BlockAction action, ObjectId id) {
    const int index = editor.scene.indexOf(id);
    if (index < 0) return;
    const SceneObject object = editor.scene.objectAt(index);
    if (action == BlockAction::Delete) editor.history.removeObject(editor.scene, id, "delete " + object.name);
    // The copy comes right after its original.
    if (action == BlockAction::Duplicate)
        editor.history.insertObject(editor.scene, index + 1, object, "duplicate " + object.name);
}

// The object blocks scroll in a region of their own, so the rows above stay in view.
void drawObjectList(Editor& editor) {
    ImGui::BeginChild("##objects", ImVec2(0, 0), false, 0);
    probeWindow("objects");
    const int count = editor.scene.objectCount();
    const bool added = count > editor.panel.objectCountShown;
    ObjectId acted_on = kNoObject;
    BlockAction action = BlockAction::None;
    for (int i = 0; i < count; ++i) {
        const BlockAction asked = drawObjectBlock(editor, i);
        if (asked == BlockAction::None) continue;
        action = asked;
        acted_on = editor.scene.objectAt(i).id();
    }
    if (added) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
    // Done after the loop so no block is drawn from a moved entry.
    applyBlockAction(editor, action, acted_on);
    editor.panel.objectCountShown = editor.scene.objectCount();
}

} // namespace

void buildControlPanel(Editor& editor) {
    probeWindow("panel");
    // An edit whose widget let go unseen (scrolled away, say) is over all the same.
    if (!ImGui::IsAnyItemActive()) finishEdits(editor);
    handleShortcuts(editor);
    drawTopRows(editor);
    ImGui::Separator();
    ImGui::Text("All objects: ");
    ImGui::Separator();
    drawObjectList(editor);
    drawMessagesWindow();
}
