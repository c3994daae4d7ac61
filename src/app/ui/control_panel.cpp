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
    if (probedButton("Fit view")) fitView(editor, FitWhat::Everything);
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

// The handle's mode (W, E and R on the keyboard) and the view's helpers, each shown
// unless its box is cleared.
void drawViewHelpers(ViewEditing& view) {
    int mode = static_cast<int>(view.mode);
    const char* const modes[] = {"Move", "Rotate", "Scale"};
    for (int m = 0; m < 3; ++m) {
        if (m > 0) ImGui::SameLine();
        ImGui::RadioButton(modes[m], &mode, m);
        probeItem(modes[m]);
    }
    view.mode = static_cast<HandleMode>(mode);
    ImGui::SameLine();
    ImGui::Checkbox("grid", &view.showGrid);
    probeItem("grid");
    ImGui::SameLine();
    ImGui::Checkbox("axes", &view.showAxes);
    probeItem("axes");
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

// What the selected object's buttons ask for, done once its block is drawn.
enum class BlockAction { None, Duplicate, Delete };

// "Duplicate" and "Delete" at the right end of the block's first line, where they are
// found whatever the name's length.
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

// The object's name with what is wrong with its file, as the list and the block show it.
std::string listedName(const SceneObject& object) {
    const std::string name = printableText(object.name);
    if (object.mesh == nullptr || object.mesh->loaded()) return name;
    return availabilityPrefix(*object.mesh) + name;
}

void drawObjectColour(Editor& editor, int i) {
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
}

// Translation, rotation and scale drag as the colour does; a Ctrl+click or a double click
// types a value.
void drawObjectTransform(Editor& editor, int i) {
    const struct {
        const char* label;
        glm::vec3 SceneObject::*field;
        const char* verb;
        float speed;
    } rows[] = {{"Trans", &SceneObject::translation, "move", 0.01f},
                {"Rot", &SceneObject::rotation, "rotate", 0.5f},
                {"Scale", &SceneObject::scale, "scale", 0.005f}};
    for (const auto& row : rows) {
        editedField(editor, i, row.field, row.verb, keptVector, [&](glm::vec3& value) {
            const float fields = ImGui::CalcItemWidth();
            const bool changed = ImGui::DragFloat3(row.label, &value.x, row.speed, 0.0f, 0.0f, "%.3f");
            probeItem(objectKey(i, row.label));
            probeItemParts(objectKey(i, row.label), {"x", "y", "z"}, fields);
            return changed;
        });
    }
}

// The selected object's fields, in a block of their own under the list; returns what its
// buttons asked for.
BlockAction drawSelectedBlock(Editor& editor, int i) {
    const SceneObject& object = editor.scene.objectAt(i);
    ImGui::PushID("selected");
    if (object.mesh == nullptr || object.mesh->loaded()) {
        ImGui::Text("%s", listedName(object).c_str());
    } else {
        ImGui::TextColored(kWarningColor, "%s", listedName(object).c_str());
    }
    const BlockAction action = rightAlignedBlockButtons(editor.loads.inProgress(), i);
    drawObjectColour(editor, i);
    drawObjectTransform(editor, i);
    drawOpacitySlider(editor, i);
    ImGui::SameLine();
    drawTextureButtons(editor, i);
    drawModelMaterialsRow(editor, i);
    ImGui::PopID();
    return action;
}

void applyBlockAction(Editor& editor, BlockAction action, ObjectId id) {
    if (action == BlockAction::Delete) deleteObject(editor, id);
    if (action == BlockAction::Duplicate) duplicateObject(editor, id);
}

// A rename under way: the list's row of that object is a text field until Enter (or a
// click elsewhere) keeps the name, as one step, or Escape drops it.
void drawRenameField(Editor& editor, int i) {
    PanelState& panel = editor.panel;
    const SceneObject& object = editor.scene.objectAt(i);
    if (panel.renameFocus) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-1.0f);
    const bool entered =
        ImGui::InputText("##rename", panel.renameText, sizeof(panel.renameText), ImGuiInputTextFlags_EnterReturnsTrue);
    probeItem(objectKey(i, "rename"));
    if (panel.renameFocus) {
        panel.renameFocus = false;
        return;
    }
    const bool cancelled = ImGui::IsItemActive() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
    if (!entered && !cancelled && ImGui::IsItemActive()) return;
    const std::string name = panel.renameText;
    panel.renaming = kNoObject;
    if (cancelled || name.empty() || name == object.name) return;
    SceneObject renamed = object;
    renamed.name = name;
    editor.history.changeObject(editor.scene, renamed, "rename " + object.name);
}

void startRename(PanelState& panel, const SceneObject& object) {
    panel.renaming = object.id();
    panel.renameFocus = true;
    const std::size_t length = std::min(object.name.size(), sizeof(panel.renameText) - 1);
    object.name.copy(panel.renameText, length);
    panel.renameText[length] = '\0';
}

// One line of the list: the object's name, chosen with a click (which selects it in the
// view too), renamed with a double click.
void drawObjectRow(Editor& editor, int i) {
    const SceneObject& object = editor.scene.objectAt(i);
    ImGui::PushID(static_cast<int>(object.id()));
    if (editor.panel.renaming == object.id()) {
        drawRenameField(editor, i);
        ImGui::PopID();
        return;
    }
    const bool missing = object.mesh != nullptr && !object.mesh->loaded();
    if (missing) ImGui::PushStyleColor(ImGuiCol_Text, kWarningColor);
    const bool chosen = ImGui::Selectable(listedName(object).c_str(), editor.view.selected == object.id(),
                                          ImGuiSelectableFlags_AllowDoubleClick);
    if (missing) ImGui::PopStyleColor();
    probeItem(objectKey(i, "name"));
    if (chosen) editor.view.selected = object.id();
    if (chosen && ImGui::IsMouseDoubleClicked(0)) startRename(editor.panel, object);
    ImGui::PopID();
}

// Scrolls the list so row (of rows, each row_height high) shows in its middle.
void scrollRowIntoView(int row, float row_height) {
    const float top = static_cast<float>(row) * row_height;
    const float shown = ImGui::GetWindowHeight();
    if (top >= ImGui::GetScrollY() && top + row_height <= ImGui::GetScrollY() + shown) return;
    ImGui::SetScrollY(std::max(0.0f, top - (shown - row_height) * 0.5f));
}

// One line per object, only the lines in sight drawn, so the list costs the same for ten
// objects as for ten thousand. It scrolls in a region of its own, so the rows above stay
// in view.
void drawObjectList(Editor& editor, float height) {
    ImGui::BeginChild("##objects", ImVec2(0, height), true, 0);
    probeWindow("objects");
    const int count = editor.scene.objectCount();
    const float row_height = ImGui::GetTextLineHeightWithSpacing();
    const int selected = editor.scene.indexOf(editor.view.selected);
    if (editor.view.revealSelected && selected >= 0) scrollRowIntoView(selected, row_height);
    editor.view.revealSelected = false;
    ImGuiListClipper clipper;
    clipper.Begin(count, row_height);
    // The row being renamed keeps its field even while scrolled away.
    const int renamed = editor.scene.indexOf(editor.panel.renaming);
    if (renamed >= 0) clipper.ForceDisplayRangeByIndices(renamed, renamed + 1);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) drawObjectRow(editor, i);
    }
    ImGui::EndChild();
}

// The list over the selected object's block, which keeps the room it took last frame at
// the bottom. In a short panel the block scrolls on its own below a few lines of the
// list, so the rows above both stay in view.
void drawObjects(Editor& editor) {
    const int selected = editor.scene.indexOf(editor.view.selected);
    const float least = ImGui::GetTextLineHeightWithSpacing() * 4.0f;
    const float room = ImGui::GetContentRegionAvail().y;
    const float block = selected < 0 ? 0.0f : std::max(least, std::min(editor.panel.selectedBlockHeight, room - least));
    drawObjectList(editor, std::max(least, room - block));
    if (selected < 0) return;
    const ObjectId id = editor.view.selected;
    ImGui::BeginChild("##selected", ImVec2(0, 0), false, 0);
    probeWindow("selected");
    const float top = ImGui::GetCursorPosY();
    const BlockAction action = drawSelectedBlock(editor, selected);
    editor.panel.selectedBlockHeight = ImGui::GetCursorPosY() - top + ImGui::GetStyle().WindowPadding.y * 2.0f;
    ImGui::EndChild();
    // Done after the block so nothing is drawn from a moved entry.
    applyBlockAction(editor, action, id);
}

} // namespace

void buildControlPanel(Editor& editor) {
    probeWindow("panel");
    editor.view.panel = ScreenRect{glm::vec2(ImGui::GetWindowPos().x, ImGui::GetWindowPos().y),
                                   glm::vec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                             ImGui::GetWindowPos().y + ImGui::GetWindowSize().y)};
    // An edit whose widget let go unseen (scrolled away, say) is over all the same.
    if (!ImGui::IsAnyItemActive()) finishEdits(editor);
    handleShortcuts(editor);
    drawTopRows(editor);
    drawViewHelpers(editor.view);
    ImGui::Separator();
    drawObjects(editor);
    drawMessagesWindow();
}
