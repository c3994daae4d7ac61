// The one compiled copy of tinygltf's implementation.
#define TINYGLTF_IMPLEMENTATION
#include "formats/gltf_tinygltf.h"
