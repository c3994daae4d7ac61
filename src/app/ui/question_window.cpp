#include "app/ui/question_window.h"

#include <string>

#include <imgui.h>

#include "app/editor.h"
#include "app/ui/widget_probe.h"

namespace {

// Wide enough for a file name, narrow enough to read at a glance.
constexpr float kTextWidth = 420.0f;
// Frames a new question's window takes to size and place itself.
constexpr int kSettlingFrames = 2;

} // namespace

void drawQuestion(Editor& editor) {
    if (editor.questions.empty()) return;
    const Question& question = editor.questions.front();
    // The title is what shows; the number after "###" keeps each question a window of
    // its own, so one asked right after another of the same title opens afresh.
    const std::string id = question.title + "###question" + std::to_string(editor.questions.frontNumber());
    if (!ImGui::IsPopupOpen(id.c_str())) ImGui::OpenPopup(id.c_str());
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(id.c_str(), nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
        return;
    // A window that sizes itself to its contents is laid out over its first frames: its
    // place is told once it has settled, so nobody presses where a button was not.
    static unsigned long settlingFor = 0;
    static int framesShown = 0;
    if (settlingFor != editor.questions.frontNumber()) {
        settlingFor = editor.questions.frontNumber();
        framesShown = 0;
    }
    const bool settled = ++framesShown > kSettlingFrames;
    if (settled) probeWindow("question");
    ImGui::PushTextWrapPos(kTextWidth);
    ImGui::TextUnformatted(question.text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    std::string answer;
    for (std::size_t i = 0; i < question.buttons.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        if (ImGui::Button(question.buttons[i].c_str())) answer = question.buttons[i];
        if (settled) probeItem("question/" + question.buttons[i]);
    }
    if (!answer.empty()) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    if (answer.empty()) return;
    // Out of the queue first: the answer may ask the next question.
    Question answered = editor.questions.take();
    if (answered.answered) answered.answered(editor, answer);
}
