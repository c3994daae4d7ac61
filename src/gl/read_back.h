#pragma once

#include <vector>

#include "gl/mesh.h"

// Reading what the GL holds back into memory. GUI thread only, with the context current.

// A mesh's positions as x, y, z triples, read from its position buffer; empty for a mesh
// without geometry.
std::vector<float> readMeshPositions(const Mesh& mesh);

// The back buffer's pixels as tightly packed RGB rows, the bottom row first as the GL
// stores them. width and height must be positive.
std::vector<unsigned char> readBackBufferRgb(int width, int height);
