#include "app/ui/messages_window.h"

#include <cstddef>
#include <string>

#include <imgui.h>

#include "app/messages.h"
#include "app/ui/load_progress.h"
#include "app/ui/widget_probe.h"

namespace {

ImVec4 colourOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Error:
        return ImVec4(1.0f, 0.42f, 0.42f, 1.0f);
    case MessageKind::Warning:
        return ImVec4(1.0f, 0.82f, 0.3f, 1.0f);
    case MessageKind::Info:
        break;
    }
    return ImVec4(0.6f, 0.95f, 0.6f, 1.0f);
}

void drawLatestMessage() {
    const Message* latest = postedMessages().latest();
    if (latest == nullptr) {
        ImGui::TextDisabled("No messages");
        return;
    }
    // One line, so the rows below never move: a failed load leads with the file's bare
    // name and the reason, which a long path would push past the panel's edge. A line
    // cut there is shown whole when hovered, and in the messages window.
    const std::string& shown = latest->brief.empty() ? latest->text : latest->brief;
    ImGui::TextColored(colourOf(latest->kind), "%s", shown.c_str());
    probeItem("latest message");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", latest->text.c_str());
}

void drawMessageLines(const MessageList& messages) {
    for (const Message& message : messages.all()) {
        ImGui::TextDisabled("%s", clockText(message.time).c_str());
        ImGui::SameLine();
        ImGui::PushStyleColor(ImGuiCol_Text, colourOf(message.kind));
        ImGui::TextWrapped("%s", message.text.c_str());
        ImGui::PopStyleColor();
    }
}

} // namespace

bool& messagesWindowOpen() {
    static bool open = false;
    return open;
}

void drawStatusRow(LoadRunner& loads) {
    if (ImGui::Button("Messages")) messagesWindowOpen() = true;
    probeItem("Messages");
    ImGui::SameLine();
    if (loads.inProgress()) {
        drawLoadProgress(loads);
    } else {
        drawLatestMessage();
    }
}

void drawMessagesWindow() {
    if (!messagesWindowOpen()) return;
    ImGui::SetNextWindowPos(ImVec2(480.0f, 20.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(500.0f, 300.0f), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Messages", &messagesWindowOpen())) {
        probeWindow("messages");
        MessageList& messages = postedMessages();
        if (ImGui::Button("Clear")) messages.clear();
        probeItem("messages/Clear");
        ImGui::SameLine();
        const std::size_t count = messages.all().size();
        ImGui::Text("%zu message%s", count, count == 1 ? "" : "s");
        ImGui::Separator();
        ImGui::BeginChild("lines");
        // Follows new lines while the user is at the bottom; scrolling up to read stays put.
        static std::size_t shown = 0;
        const bool at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
        drawMessageLines(messages);
        if (messages.all().size() != shown && at_bottom) ImGui::SetScrollHereY(1.0f);
        shown = messages.all().size();
        ImGui::EndChild();
    }
    ImGui::End();
}
