#pragma once

#include <functional>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

// A Dear ImGui context with no window and no back end: a 1000x800 display, a built font
// atlas and a fixed frame time. Widgets run their real code; tests press them the way
// keyboard navigation does, by identifier, and the press lands on the next frame.
class HeadlessGui {
public:
    HeadlessGui();
    ~HeadlessGui();
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

    // Runs one frame: NewFrame, body, Render.
    void frame(const std::function<void()>& body);

    // Queues a press of the widget with this identifier for the next frame.
    void press(ImGuiID id);

    // Identifier of a widget labelled label inside window, below the given PushID(int)
    // scope when scope is not negative.
    static ImGuiID widgetId(ImGuiWindow* window, const char* label, int scope = -1);

    // A top-level window by its name, or a child window whose name contains fragment.
    static ImGuiWindow* window(const char* name);
    static ImGuiWindow* childWindow(const char* fragment);

private:
    ImGuiContext* context;
};
