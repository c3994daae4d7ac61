#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "app/ui/viewer_input.h"
#include "app/window_events.h"
#include "gl_test_context.h"
#include "headless_gui.h"

namespace {

// A camera at the start and the gestures on it, fresh for each test.
struct Viewer {
    Camera camera;
    ViewerInput input{camera};
};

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
        Viewer viewer;
        viewer.camera.fov = c.start;
        for (double step : c.steps) viewer.input.scrolled(nullptr, 3.0, step);
        EXPECT_FLOAT_EQ(c.expected, viewer.camera.fov) << "from " << c.start << " with " << c.steps.size() << " steps";
    }
}

TEST(Orbit, FirstCursorEventOnlyRecordsThePosition) {
    Viewer viewer;
    viewer.input.middleButtonDown = true;
    viewer.input.cursorMoved(nullptr, 900.0, 100.0);
    EXPECT_EQ(glm::vec3(0.0f), viewer.camera.sceneRotation);
    EXPECT_FALSE(viewer.input.firstMouse);
    EXPECT_EQ(900.0f, viewer.input.lastX);
    EXPECT_EQ(100.0f, viewer.input.lastY);
}

TEST(Orbit, DragsTurnTheSceneAndPitchIsClamped) {
    Viewer viewer;
    const Camera& camera = viewer.camera;
    viewer.input.cursorMoved(nullptr, 500.0, 900.0);
    viewer.input.middleButtonDown = true;
    viewer.input.cursorMoved(nullptr, 600.0, 900.0); // 100 px right
    EXPECT_FLOAT_EQ(10.0f, camera.yaw);
    EXPECT_FLOAT_EQ(10.0f, camera.sceneRotation.y);
    viewer.input.cursorMoved(nullptr, 600.0, -100.0); // 1000 px up
    EXPECT_FLOAT_EQ(89.0f, camera.pitch);
    EXPECT_FLOAT_EQ(-89.0f, camera.sceneRotation.x);
    viewer.input.cursorMoved(nullptr, 600.0, 2500.0); // 2600 px down
    EXPECT_FLOAT_EQ(-89.0f, camera.pitch);
    EXPECT_FLOAT_EQ(89.0f, camera.sceneRotation.x);
    EXPECT_EQ(0.0f, camera.sceneRotation.z);
}

TEST(Orbit, MovingWithoutTheMiddleButtonOnlyTracksTheCursor) {
    Viewer viewer;
    viewer.input.cursorMoved(nullptr, 10.0, 10.0);
    viewer.input.cursorMoved(nullptr, 700.0, 300.0);
    EXPECT_EQ(glm::vec3(0.0f), viewer.camera.sceneRotation);
    EXPECT_EQ(0.0f, viewer.camera.yaw);
    EXPECT_EQ(0.0f, viewer.camera.pitch);
    EXPECT_EQ(700.0f, viewer.input.lastX);
    EXPECT_EQ(300.0f, viewer.input.lastY);
    // Pressing the button now starts from here: no jump.
    viewer.input.middleButtonDown = true;
    viewer.input.cursorMoved(nullptr, 710.0, 300.0);
    EXPECT_FLOAT_EQ(1.0f, viewer.camera.yaw);
}

// Stands in for the GUI back end's scroll callback.
int guiScrollEvents = 0;
void fakeGuiScroll(GLFWwindow*, double, double) { ++guiScrollEvents; }

// The wheel handler as installed on a window: every event goes on to the GUI's handler,
// and only a wheel the GUI does not want zooms the camera the window's events reach.
TEST(Zoom, WheelGoesOnToTheGuiAndZoomsOnlyOutsideItsWindows) {
    GLFWwindow* window = sharedGlWindow();
    glfwSetScrollCallback(window, fakeGuiScroll);
    Viewer viewer;
    WindowEvents events;
    events.viewer = &viewer.input;
    installWindowEvents(window, events);
    const GLFWscrollfun installed = glfwSetScrollCallback(window, nullptr);
    // The shared window outlives this test's events: nothing may reach them afterwards.
    glfwSetCursorPosCallback(window, nullptr);
    glfwSetDropCallback(window, nullptr);
    glfwSetWindowIconifyCallback(window, nullptr);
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
        viewer.camera.fov = 45.0f;
        guiScrollEvents = 0;
        panelAt(c.mouse);
        installed(window, 0.0, 2.0);
        EXPECT_EQ(1, guiScrollEvents) << c.mouse.x;
        EXPECT_FLOAT_EQ(c.fovAfter, viewer.camera.fov) << c.mouse.x;
    }
    glfwSetWindowUserPointer(window, nullptr);
}

} // namespace
