// The fuzz build compiles the OBJ parser from its header, instrumented like the editor's
// own code, so the fuzzer sees its branches and the sanitizers its memory; these
// definitions take the place of the shared library's.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
