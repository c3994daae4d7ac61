#pragma once

// tinygltf as the editor builds it: images are never decoded nor external files opened
// by tinygltf itself (the editor's decoders and file guards do that), and JSON goes
// through the system's nlohmann json. Every unit that includes tinygltf includes it
// through here, so all see the same definitions; gltf_tinygltf.cpp compiles it.

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>
