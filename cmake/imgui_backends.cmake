# Dear ImGui's core comes from the Debian package's libimgui.a; its GLFW and OpenGL 3
# back ends ship as sources only. They are compiled here against the glad loader, so
# their GL calls pass the same error hooks as the editor's own.
set(IMGUI_BACKEND_DIR /usr/share/doc/libimgui-dev/examples/backends)
add_library(imgui_backends STATIC
  ${IMGUI_BACKEND_DIR}/imgui_impl_glfw.cpp
  ${IMGUI_BACKEND_DIR}/imgui_impl_opengl3.cpp)
target_compile_definitions(imgui_backends PRIVATE IMGUI_IMPL_OPENGL_LOADER_CUSTOM)
# The OpenGL 3 back end includes no GL header at all under the custom-loader define.
target_compile_options(imgui_backends PRIVATE -include glad/gl.h)
target_include_directories(imgui_backends SYSTEM PUBLIC /usr/include/imgui/backends)
target_link_libraries(imgui_backends PUBLIC glad PkgConfig::IMGUI PkgConfig::GLFW3)
