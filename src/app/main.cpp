// The scene editor: one window, a scene of meshes and a Dear ImGui control panel.

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "app/asset_paths.h"
#include "app/command_line.h"
#include "app/editor.h"
#include "app/frame_loop.h"
#include "app/messages.h"
#include "app/scene_commands.h"
#include "app/pick_builds.h"
#include "app/user_folders.h"
#include "app/ui/widget_probe.h"
#include "app/window_events.h"
#include "app/window_layout.h"
#include "filedialog/file_dialog.h"
#include "formats/obj_parser.h"
#include "formats/scene_file.h"
#include "gl/gl_loader.h"
#include "gl/shader_program.h"
#include "scene/scene.h"

namespace {

// Loading order of the built-in shapes, as indexes into kBuiltinMeshNames (the control
// panel's list, which their library indexes follow).
constexpr int kPrimitiveLoadOrder[kBuiltinMeshCount] = {0, 4, 1, 2, 3};

// A built-in's file in the editor's assets is its built-in name with the format's ending.
std::string builtInFileName(const char* builtin_name, const char* extension) {
    return std::string(builtin_name) + extension;
}

void errorCallback(int, const char* description) {
    postMessage(MessageKind::Error, fmt::format("Error: {0}", description));
}

// The shader's failure text goes to standard error as the GL or the file read gave it,
// and to the window as one message without its trailing line break.
void reportShaderFailure(const std::string& text) {
    std::cerr << text;
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    postedMessages().add(MessageKind::Error, line, std::chrono::system_clock::now());
}

GLFWwindow* createWindow() {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    // The window's WM_CLASS, which desktops match against the desktop entry's StartupWMClass
    // to give the window the entry's name and icon.
    glfwWindowHintString(GLFW_X11_CLASS_NAME, EDITOR_APPLICATION_ID);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, EDITOR_PROGRAM_NAME);
    return glfwCreateWindow(1000, 800, "Simple example", nullptr, nullptr);
}

void initGui(GLFWwindow* window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 330");
    ImGui::StyleColorsDark();
}

void shutDownGui() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
}

// The places an asset was looked for, for a message saying it is missing.
std::string placesTried(const std::string& relative) {
    std::string places;
    for (const std::string& candidate : assetCandidates(executableFolder(), relative))
        places += (places.empty() ? "" : ", ") + candidate;
    return places;
}

// The path of a built-in asset, or the path it has beside a build tree when it is found
// nowhere, so the loader's failure names a sensible file.
std::string builtInAsset(const std::string& relative) {
    const std::string found = locateAsset(relative);
    return found.empty() ? "../" + relative : found;
}

// The loaders stay silent; a missing or broken built-in asset is reported here so the
// user learns why a shape or the default texture does not show. Each records the file it
// came from, so choosing that file in the dialog gives the built-in again, and stays
// loaded while no object uses it.
void loadBuiltInAssets(Scene& scene) {
    const std::string texture_path = builtInAsset("textures/" + builtInFileName(kBuiltinTextureName, ".png"));
    TextureAsset sun;
    sun.source = identifyFile(texture_path);
    sun.handle = loadTexture2D(texture_path);
    if (!sun.handle.valid()) {
        postMessage(MessageKind::Error, "Could not load the default texture " + texture_path);
        sun.state = AssetState::Unreadable;
    }
    sun.name = builtInFileName(kBuiltinTextureName, ".png");
    sun.reference = std::string(kBuiltinPrefix) + kBuiltinTextureName;
    sun.builtin = true;
    scene.textures.add(sun);

    MeshAsset shapes[kBuiltinMeshCount];
    for (const int index : kPrimitiveLoadOrder) {
        const std::string path = builtInAsset("resource/" + builtInFileName(kBuiltinMeshNames[index], ".obj"));
        MeshAsset& shape = shapes[index];
        shape.source = identifyFile(path);
        ObjGeometry geometry = parseObjFile(path);
        flipTexcoordRows(geometry.texcoords);
        shape.bounds = boundsOfPositions(geometry.positions);
        shape.handle = uploadObjMesh(geometry);
        if (!shape.handle.valid()) {
            postMessage(MessageKind::Error, "Could not load the mesh " + path);
            shape.state = AssetState::Unreadable;
            continue;
        }
        // A few thousand triangles each: their pick hierarchies are built at once.
        shape.pick = takePickShape(geometry);
        shape.pick->buildHierarchy();
    }
    for (int i = 0; i < kBuiltinMeshCount; ++i) {
        shapes[i].name = builtInFileName(kBuiltinMeshNames[i], ".obj");
        shapes[i].reference = std::string(kBuiltinPrefix) + kBuiltinMeshNames[i];
        shapes[i].builtin = true;
        scene.meshes.add(shapes[i]);
    }
}

// Every draw needs the program: without it the editor says why and stops rather than
// fail every frame.
bool buildSceneProgram(std::unique_ptr<ShaderProgram>& prog) {
    const char* const stages[] = {"resource/vs.vert", "resource/fs.frag"};
    std::string paths[2];
    for (int i = 0; i < 2; ++i) {
        paths[i] = locateAsset(stages[i]);
        if (paths[i].empty()) {
            postMessage(MessageKind::Error, std::string("Cannot start: the shader ") + stages[i] +
                                                " was not found (looked in " + placesTried(stages[i]) + ")");
            return false;
        }
    }
    prog = std::make_unique<ShaderProgram>(paths[0], paths[1]);
    if (prog->valid()) return true;
    reportShaderFailure(prog->failure());
    postMessage(MessageKind::Error,
                "Cannot start: the shader program from " + paths[0] + " and " + paths[1] + " could not be built");
    return false;
}

// Draws frames until the window is closed (or the user let it close after a question),
// each only when something changed what it shows (runLoopPass); while it is minimised,
// waits for events instead, so an iconified editor costs no processor time.
void runUntilClosed(GLFWwindow* window, ShaderProgram& prog, Editor& editor, const WindowEvents& events,
                    WindowLayout& layout) {
    while (!glfwWindowShouldClose(window) && !editor.quitConfirmed) {
        if (events.iconified) {
            glfwWaitEvents();
            continue;
        }
        runLoopPass(window, prog, editor);
        layout.saveWhenAsked();
    }
}

// The dialog's widgets go into the widget map with the panel's, for whoever drives the
// editor from outside.
void probeDialogWidgets() {
    if (!widgetProbesEnabled()) return;
    FileDialog::instance().setItemProbe([](const std::string& key) {
        if (key == "dialog")
            probeWindow(key);
        else
            probeItem(key);
    });
}

// Dropped files are opened as the same command-line arguments would be. A running load
// lands in the scene as it was when its file was chosen, and a dropped scene replaces
// every object, so files dropped meanwhile are turned away with a word rather than opened.
void openDroppedFiles(Editor& editor, int count, const char** paths) {
    if (editor.loads.inProgress()) {
        postMessage(MessageKind::Warning, "Dropped files are not opened while a file loads: drop them again once it "
                                          "has finished, or press Cancel");
        return;
    }
    queueFiles(editor, classifyFiles(std::vector<std::string>(paths, paths + count)));
}

// Claims this editor's recovery file and offers what editors that did not end cleanly
// left behind.
void keepUnsavedWorkSafe(Editor& editor) {
    const std::string folder = stateFolder();
    std::string problem;
    editor.recovery = RecoveryFiles::claim(folder, problem);
    if (!editor.recovery) {
        postMessage(MessageKind::Warning, "Unsaved work cannot be kept for recovery in " +
                                              (folder.empty() ? "a state folder" : folder) + ": " + problem);
        return;
    }
    offerRecoveries(editor, editor.recovery->takeStale());
}

} // namespace

int main(int argc, char** argv) {
    const CommandLine command_line = parseCommandLine(argc, argv);
    if (command_line.showHelp || command_line.showVersion) {
        if (command_line.showHelp) std::cout << usageText(argc > 0 ? argv[0] : "app");
        if (command_line.showVersion) std::cout << versionText();
        return 0;
    }

    glfwSetErrorCallback(errorCallback);
    if (!glfwInit()) exit(1);

    GLFWwindow* window = createWindow();
    if (window == nullptr) {
        glfwTerminate();
        exit(1);
    }
    glfwMakeContextCurrent(window);
    if (!loadGlFunctions()) exit(1);

    initGui(window);
    WindowLayout layout(configFolder());
    layout.restore();
    probeDialogWidgets();
    std::unique_ptr<ShaderProgram> prog;
    if (!buildSceneProgram(prog)) {
        shutDownGui();
        glfwDestroyWindow(window);
        glfwTerminate();
        return 1;
    }
    Scene scene;
    loadBuiltInAssets(scene);
    Editor editor(scene);

    // After the GUI back end's callbacks, which the wheel handler passes events on to.
    WindowEvents events;
    events.viewer = &editor.viewer;
    events.redraw = &editor.redraw;
    events.filesDropped = [&editor](int count, const char** paths) { openDroppedFiles(editor, count, paths); };
    events.closing = [&editor] { return windowMayClose(editor); };
    installWindowEvents(window, events);

    editor.recent = RecentScenes::load(configFolder());
    keepUnsavedWorkSafe(editor);
    // After the built-ins are loaded, so the files meet the same editor the user would;
    // opened by the first frames, after any recovery has been answered.
    queueFiles(editor, command_line.arguments);

    runUntilClosed(window, *prog, editor, events, layout);

    // The window goes at once; a load still running is cancelled and its thread joined,
    // which takes at most one chunk of its file.
    glfwHideWindow(window);
    // A clean exit: whatever was unsaved the user chose to let go.
    if (editor.recovery) editor.recovery->finish();
    editor.loads.stop();
    PickBuilds::shared().stop();
    // The panel's last place and size, for the next run.
    layout.save();
    shutDownGui();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
