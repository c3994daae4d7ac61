#include "gl_test_context.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <GLFW/glfw3.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include "gl/gl_loader.h"

namespace {

std::vector<std::string>* recordedCalls = nullptr;

void recordCall(const char* name, GLADapiproc, int, ...) {
    if (recordedCalls != nullptr) recordedCalls->push_back(name);
}

void printGlfwError(int, const char* description) { std::cerr << "GLFW: " << description << "\n"; }

GLFWwindow* openWindow = nullptr;

// Marks every shared object loaded so far, the GL driver's among them, as never to be
// unloaded. Ending the display connection unloads the driver; a leak the leak check then
// finds inside it would show no names, and could neither be told apart from the editor's
// own nor suppressed by name.
void keepLoadedModulesMapped() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

// The GL driver runs worker threads (rasterizer, compute pool, shader cache) for as long
// as its context and display connection live. Left running into exit, they are still
// there, or being torn down by the driver's own exit handler, while LeakSanitizer stops
// the world for its leak check, and its tracer now and then crashes on them. Ending the
// context and the connection first joins them, so the leak check finds only this thread.
// Registered after the context exists, so it runs before the driver's exit handler and
// before the leak check, both registered earlier.
void endSharedGlWindow() {
    if (openWindow == nullptr) return;
    glfwDestroyWindow(openWindow);
    openWindow = nullptr;
    glfwTerminate();
}

} // namespace

GLFWwindow* sharedGlWindow() {
    static GLFWwindow* window = [] {
        glfwSetErrorCallback(printGlfwError);
        if (!glfwInit()) {
            std::cerr << "GL tests need an X display (run them under xvfb-run)\n";
            std::abort();
        }
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        GLFWwindow* made = glfwCreateWindow(1000, 800, "test", nullptr, nullptr);
        if (made == nullptr) std::abort();
        glfwMakeContextCurrent(made);
        if (!loadGlFunctions()) std::abort();
        openWindow = made;
        keepLoadedModulesMapped();
        std::atexit(endSharedGlWindow);
        return made;
    }();
    return window;
}

GlCallRecorder::GlCallRecorder() {
    sharedGlWindow();
    recordedCalls = new std::vector<std::string>();
    gladSetGLPreCallback(recordCall);
}

GlCallRecorder::~GlCallRecorder() {
    installGlCallHooks();
    delete recordedCalls;
    recordedCalls = nullptr;
}

const std::vector<std::string>& GlCallRecorder::calls() const { return *recordedCalls; }

int GlCallRecorder::count(const std::string& name) const {
    return static_cast<int>(std::count(recordedCalls->begin(), recordedCalls->end(), name));
}

void GlCallRecorder::clear() { recordedCalls->clear(); }
