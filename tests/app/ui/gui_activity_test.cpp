/*
 * Runs a headless Dear ImGui GUI one frame at a time and checks what currentGuiActivity() reports
 * about it: text input, hover time, animation, held input and a pending settings write. Tests
 * change the mouse or key state in io(), run frames, then read activity, which frame() refreshes
 * at its end. A change therefore shows in activity only after another frame. SetUp() brings each
 * test to a GUI at rest.
 */
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/ui/gui_activity.h"
#include "headless_gui.h"

namespace {

const char kWindow[] = "activity";

// A window with a button and a text field, and the mouse far from both.
class GuiActivityTest : public ::testing::Test {
protected:
    void frame() {
        gui.frame([this] {
            // Applied only on first use, so a later drag can move the window; a position forced on
            // each frame would undo it.
            ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f), ImGuiCond_FirstUseEver);
            ImGui::Begin(kWindow);
            ImGui::Button("button");
            const ImVec2 min = ImGui::GetItemRectMin();
            const ImVec2 max = ImGui::GetItemRectMax();
            buttonCentre = ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
            ImGui::InputText("field", text, sizeof text);
            const ImVec2 field_min = ImGui::GetItemRectMin();
            const ImVec2 field_max = ImGui::GetItemRectMax();
            fieldCentre = ImVec2((field_min.x + field_max.x) * 0.5f, (field_min.y + field_max.y) * 0.5f);
            ImGui::End();
            // modalWanted stays true across frames, so the check keeps an open popup from being
            // opened again.
            if (modalWanted && !ImGui::IsPopupOpen("modal")) ImGui::OpenPopup("modal");
            if (ImGui::BeginPopupModal("modal")) {
                if (!modalWanted) ImGui::CloseCurrentPopup();
                ImGui::EndPopup();
            }
        });
        activity = currentGuiActivity();
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }

    ImGuiIO& io() { return ImGui::GetIO(); }

    void SetUp() override {
        io().MousePos = ImVec2(900.0f, 700.0f);
        frames(3);
        // Start-up places the window, which Dear ImGui would write to its settings.
        ImGui::GetCurrentContext()->SettingsDirtyTimer = 0.0f;
        // The last reading predates the cleared timer; one more frame refreshes it.
        frame();
    }

    // A member, so it exists before SetUp() first calls io().
    HeadlessGui gui;
    char text[32] = "";
    // Presses the left button at point and lets it go, over three frames.
    void click(ImVec2 point) {
        // Moving gets its own frame so the widget is already hovered when the press arrives; press
        // and release need separate frames to be seen as two changes.
        io().MousePos = point;
        frame();
        io().MouseDown[0] = true;
        frame();
        io().MouseDown[0] = false;
        frame();
    }

    ImVec2 buttonCentre;
    ImVec2 fieldCentre;
    bool modalWanted = false;
    GuiActivity activity;
};

TEST_F(GuiActivityTest, AStillGuiAsksForNothing) {
    EXPECT_FALSE(activity.textInput);
    EXPECT_LT(activity.hoveredSeconds, 0.0f);
    EXPECT_FALSE(activity.animating);
    EXPECT_FALSE(activity.inputHeld);
    EXPECT_LT(activity.settingsSaveSeconds, 0.0f);
}

TEST_F(GuiActivityTest, AnActiveTextFieldReportsItsBlinkClock) {
    click(fieldCentre);
    ASSERT_TRUE(activity.textInput) << "the field has the keyboard";
    const float before = activity.cursorBlinkTimer;
    frame();
    EXPECT_NEAR(before + io().DeltaTime, activity.cursorBlinkTimer, 1e-5f) << "the clock runs by the frame time";

    ImGui::ClearActiveID();
    frame();
    EXPECT_FALSE(activity.textInput);
}

TEST_F(GuiActivityTest, AHeldButtonOrKeyKeepsTheFramesComing) {
    io().MouseDown[2] = true;
    frame();
    EXPECT_TRUE(activity.inputHeld) << "a mouse button";
    // Released first, so the key alone accounts for the last result.
    io().MouseDown[2] = false;
    frame();
    EXPECT_FALSE(activity.inputHeld);
    io().KeysDown[65] = true;
    frame();
    EXPECT_TRUE(activity.inputHeld) << "a key";
}

TEST_F(GuiActivityTest, AHoveredWidgetReportsHowLongItHasBeenHovered) {
    io().MousePos = buttonCentre;
    frames(2);
    ASSERT_GE(activity.hoveredSeconds, 0.0f) << "the button is hovered";
    const float before = activity.hoveredSeconds;
    frame();
    EXPECT_NEAR(before + io().DeltaTime, activity.hoveredSeconds, 1e-5f);
}

TEST_F(GuiActivityTest, AModalWindowAnimatesWhileItsBackgroundFades) {
    modalWanted = true;
    frames(2);
    EXPECT_TRUE(activity.animating) << "the background darkens over several frames";
    // Enough frames to outlast the fade, after which the modal is still open but nothing changes.
    frames(30);
    EXPECT_FALSE(activity.animating) << "and then stays dark";
    modalWanted = false;
    frames(2);
    EXPECT_TRUE(activity.animating) << "closed, the darkening fades out";
    frames(30);
    EXPECT_FALSE(activity.animating);
}

TEST_F(GuiActivityTest, MovingAWindowAsksForTheSettingsWrite) {
    // Dragged by its title bar.
    io().MousePos = ImVec2(60.0f, 18.0f);
    frame();
    io().MouseDown[0] = true;
    frame();
    io().MousePos = ImVec2(120.0f, 60.0f);
    frame();
    io().MouseDown[0] = false;
    frame();
    // The drag adds 120 - 60 = 60 to the starting x of 10, giving 70.
    ASSERT_EQ(ImVec2(70.0f, 52.0f).x, HeadlessGui::window(kWindow)->Pos.x) << "the window moved";
    // The countdown starts at IniSavingRate when the window moves; the 0.1 s margin allows for
    // frames run since.
    EXPECT_GT(activity.settingsSaveSeconds, io().IniSavingRate - 0.1f);
    EXPECT_LE(activity.settingsSaveSeconds, io().IniSavingRate);
}

} // namespace
