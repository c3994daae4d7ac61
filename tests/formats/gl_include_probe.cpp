// Built only by the test formats_cannot_include_gl, which expects this to fail: the
// formats library does not see the GL loader's header.
#include <glad/gl.h>

int glIncludeProbe() { return GL_TRUE; }
