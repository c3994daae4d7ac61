#include "gl/gl_loader.h"

#include <cstdarg>
#include <cstdio>

#include <glad/gl.h>

namespace {

void ignoreCall(const char*, GLADapiproc, int, ...) {}

// glad_glGetError is the raw entry point: going through the debug wrapper here would
// call this hook again.
void reportGlError(void*, const char* name, GLADapiproc, int, ...) {
    const GLenum error = glad_glGetError();
    if (error != GL_NO_ERROR) std::fprintf(stderr, "ERROR %d in %s\n", static_cast<int>(error), name);
}

} // namespace

void installGlCallHooks() {
    gladSetGLPreCallback(ignoreCall);
    gladSetGLPostCallback(reportGlError);
}

bool loadGlFunctions() {
    if (gladLoaderLoadGL() == 0) return false;
    installGlCallHooks();
    return true;
}
