#include "gl_test_context.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <GLFW/glfw3.h>
#include <unistd.h>

#include "gpu/gl_loader.h"

namespace {

std::vector<std::string>* recordedCalls = nullptr;

void recordCall(const char* name, GLADapiproc, int, ...) {
    if (recordedCalls != nullptr) recordedCalls->push_back(name);
}

void printGlfwError(int, const char* description) { std::cerr << "GLFW: " << description << "\n"; }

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

std::string writeTempFile(const std::string& name, const std::string& contents) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("editor-tests-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
}
