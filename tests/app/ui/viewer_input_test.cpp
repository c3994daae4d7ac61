#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "scene/scene.h"
#include "app/ui/viewer_input.h"
#include "gl_test_context.h"
#include "headless_gui.h"

namespace {

void resetView() {
    fov = 45.0f;
    sceneRotation = glm::vec3(0.0f);
    yaw = 0.0f;
    pitch = 0.0f;
    lastX = 500.0f;
    lastY = 400.0f;
    firstMouse = true;
    middleButtonDown = false;
}

TEST(Zoom, WheelStepsStayWithinOneAndOneHundredFifty) {
    struct Case {
        float start;
        std::vector<double> steps;
        float expected;
    } cases[] = {
        {45.0f, std::vector<double>(10, 1.0), 35.0f},
        {45.0f, std::vector<double>(44, 1.0), 1.0f},
        {45.0f, std::vector<double>(60, 1.0), 1.0f}, // each further notch goes to 0 and back to 1
        {150.0f, {-1.0}, 150.0f},
        {149.8f, {-0.5}, 150.0f},
        {45.0f, {-2.5}, 47.5f},
        // Zoom never sticks at a limit: the wheel turns back from both.
        {1.0f, {-1.0}, 2.0f},
        {150.0f, {1.0}, 149.0f},
        {45.0f, {60.0, -10.0}, 11.0f},
        {45.0f, {-200.0, 20.0}, 130.0f},
    };
    for (const Case& c : cases) {
        resetView();
        fov = c.start;
        for (double step : c.steps) scrollCallback(nullptr, 3.0, step);
        EXPECT_FLOAT_EQ(c.expected, fov) << "from " << c.start << " with " << c.steps.size() << " steps";
    }
}

TEST(Orbit, FirstCursorEventOnlyRecordsThePosition) {
    resetView();
    middleButtonDown = true;
    cursorPosCallback(nullptr, 900.0, 100.0);
    EXPECT_EQ(glm::vec3(0.0f), sceneRotation);
    EXPECT_FALSE(firstMouse);
    EXPECT_EQ(900.0f, lastX);
    EXPECT_EQ(100.0f, lastY);
}

TEST(Orbit, DragsTurnTheSceneAndPitchIsClamped) {
    resetView();
    cursorPosCallback(nullptr, 500.0, 900.0);
    middleButtonDown = true;
    cursorPosCallback(nullptr, 600.0, 900.0); // 100 px right
    EXPECT_FLOAT_EQ(10.0f, yaw);
    EXPECT_FLOAT_EQ(10.0f, sceneRotation.y);
    cursorPosCallback(nullptr, 600.0, -100.0); // 1000 px up
    EXPECT_FLOAT_EQ(89.0f, pitch);
    EXPECT_FLOAT_EQ(-89.0f, sceneRotation.x);
    cursorPosCallback(nullptr, 600.0, 2500.0); // 2600 px down
    EXPECT_FLOAT_EQ(-89.0f, pitch);
    EXPECT_FLOAT_EQ(89.0f, sceneRotation.x);
    EXPECT_EQ(0.0f, sceneRotation.z);
}

TEST(Orbit, MovingWithoutTheMiddleButtonOnlyTracksTheCursor) {
    resetView();
    cursorPosCallback(nullptr, 10.0, 10.0);
    cursorPosCallback(nullptr, 700.0, 300.0);
    EXPECT_EQ(glm::vec3(0.0f), sceneRotation);
    EXPECT_EQ(0.0f, yaw);
    EXPECT_EQ(0.0f, pitch);
    EXPECT_EQ(700.0f, lastX);
    EXPECT_EQ(300.0f, lastY);
    // Pressing the button now starts from here: no jump.
    middleButtonDown = true;
    cursorPosCallback(nullptr, 710.0, 300.0);
    EXPECT_FLOAT_EQ(1.0f, yaw);
}

// Stands in for the GUI back end's scroll callback.
int guiScrollEvents = 0;
void fakeGuiScroll(GLFWwindow*, double, double) { ++guiScrollEvents; }

// The wheel handler as installed on a window: every event goes on to the GUI's handler,
// and only a wheel the GUI does not want zooms.
TEST(Zoom, WheelGoesOnToTheGuiAndZoomsOnlyOutsideItsWindows) {
    GLFWwindow* window = sharedGlWindow();
    glfwSetScrollCallback(window, fakeGuiScroll);
    installViewerInput(window);
    const GLFWscrollfun installed = glfwSetScrollCallback(window, nullptr);
    ASSERT_NE(nullptr, installed);

    HeadlessGui gui;
    const auto panelAt = [&gui](const ImVec2& mouse) {
        ImGui::GetIO().MousePos = mouse;
        for (int i = 0; i < 2; ++i) // hovering is settled from one frame to the next
            gui.frame([] {
                ImGui::SetNextWindowPos(ImVec2(60.0f, 60.0f));
                ImGui::SetNextWindowSize(ImVec2(400.0f, 400.0f));
                ImGui::Begin("panel");
                ImGui::End();
            });
    };
    struct Case {
        ImVec2 mouse;
        float fovAfter;
    } cases[] = {{{250.0f, 300.0f}, 45.0f}, {{750.0f, 300.0f}, 43.0f}};
    for (const Case& c : cases) {
        resetView();
        guiScrollEvents = 0;
        panelAt(c.mouse);
        installed(window, 0.0, 2.0);
        EXPECT_EQ(1, guiScrollEvents) << c.mouse.x;
        EXPECT_FLOAT_EQ(c.fovAfter, fov) << c.mouse.x;
    }
}

} // namespace
