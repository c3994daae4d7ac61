// The control panel's CPU for a scene of 10,000 objects against the same panel for 10:
// the object list is one line per object under a list clipper, the selected object's
// fields in a block of their own, so the cost must not grow with the scene. Each frame
// builds the whole GUI as the editor does (Dear ImGui's new frame, the panel, the file
// requests, the render of its draw lists, with no GL draw of them); frames of the two
// scenes alternate, a few of each per round, each with an object in the middle of its
// list selected and the list scrolled to it. The goal: at most twice the small scene's.
//
//   app_panel_bench [rounds (15)]     run from build/bin

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/editor.h"
#include "app/frame.h"
#include "bench_support.h"
#include "editor_gui.h"

namespace {

constexpr int kFramesPerRound = 20;

// count objects on one mesh record, as a scene file of that many copies gives them; the
// one in the middle selected.
void fillScene(Editor& editor, const MeshRef& mesh, int count) {
    for (int i = 0; i < count; ++i) {
        SceneObject object;
        object.mesh = mesh;
        object.name = "object " + std::to_string(i) + ".obj";
        object.translation = glm::vec3(static_cast<float>(i % 100), 0.0f, static_cast<float>(i / 100));
        editor.scene.addObject(object);
    }
    editor.view.select(editor.scene.objectAt(count / 2).id());
}

// CPU milliseconds of frames GUI frames of editor's panel.
double panelMilliseconds(Editor& editor, int frames) {
    const double started = cpuSeconds();
    for (int i = 0; i < frames; ++i) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        buildGui(editor);
        ImGui::Render();
    }
    return (cpuSeconds() - started) * 1000.0 / frames;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    GLFWwindow* window = hiddenGlWindow();
    initGuiAsTheEditorDoes(window);
    MeshAsset record;
    record.name = "shared.obj";
    Scene small_scene;
    Scene big_scene;
    Editor small_editor(small_scene);
    Editor big_editor(big_scene);
    fillScene(small_editor, small_scene.meshes.add(record), 10);
    fillScene(big_editor, big_scene.meshes.add(record), 10000);
    // The first frames settle the layout and the scroll to the selection.
    panelMilliseconds(small_editor, 5);
    panelMilliseconds(big_editor, 5);

    std::vector<double> small_ms;
    std::vector<double> big_ms;
    for (int round = 0; round < rounds; ++round) {
        small_ms.push_back(panelMilliseconds(small_editor, kFramesPerRound));
        big_ms.push_back(panelMilliseconds(big_editor, kFramesPerRound));
    }
    char detail[256];
    std::snprintf(detail, sizeof(detail),
                  "GUI frame CPU %.3f ms (%s) at 10,000 objects against %.3f ms (%s) at 10; medians of %d rounds "
                  "of %d frames each",
                  median(big_ms), rangeOf(big_ms, 3).c_str(), median(small_ms), rangeOf(small_ms, 3).c_str(), rounds,
                  kFramesPerRound);
    printGoal("Panel CPU, 10,000 objects / 10", median(big_ms) / median(small_ms), "<=", 2.0, detail,
              ratioSpread(big_ms, small_ms));
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
