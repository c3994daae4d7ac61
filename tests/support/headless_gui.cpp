/*
 * Drives Dear ImGui without a window: the constructor supplies the settings a back end would,
 * frame() runs widget code between NewFrame and Render, and the static lookups find the windows
 * and identifiers that press() needs.
 */
#include "headless_gui.h"

#include <cstring>

HeadlessGui::HeadlessGui() : context(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1000.0f, 800.0f);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr; // tests never read or write a settings file
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Asking for the pixels builds the font atlas; the pixels themselves go unused.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
}

HeadlessGui::~HeadlessGui() { ImGui::DestroyContext(context); }

void HeadlessGui::frame(const std::function<void()>& body) {
    ImGui::NewFrame();
    body();
    ImGui::Render();
}

void HeadlessGui::press(ImGuiID id) { ImGui::ActivateItem(id); }

ImGuiID HeadlessGui::widgetId(ImGuiWindow* window, const char* label, int scope) {
    const ImGuiID seed = scope < 0 ? window->ID : window->GetIDNoKeepAlive(scope);
    return ImGui::GetIDWithSeed(label, nullptr, seed);
}

ImGuiWindow* HeadlessGui::window(const char* name) { return ImGui::FindWindowByName(name); }

ImGuiWindow* HeadlessGui::childWindow(const char* fragment) {
    for (ImGuiWindow* candidate : ImGui::GetCurrentContext()->Windows) {
        // The first match in the context's window list wins, so the fragment should fit one window
        // only.
        if (std::strstr(candidate->Name, fragment) != nullptr) return candidate;
    }
    return nullptr;
}
