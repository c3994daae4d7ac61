#pragma once

#include <vector>

#include "formats/decoded_image.h"
#include "formats/obj_geometry.h"
#include "gl/mesh.h"
#include "gl/texture.h"

// Reading what the GL holds back into memory. GUI thread only, with the context current.

// A mesh's positions as x, y, z triples, read from its position buffer; empty for a mesh
// without geometry.
std::vector<float> readMeshPositions(const Mesh& mesh);

// The back buffer's pixels as tightly packed RGB rows, the bottom row first as the GL
// stores them. width and height must be positive.
std::vector<unsigned char> readBackBufferRgb(int width, int height);

// A mesh as it was uploaded: positions, texture coordinates and normals when it has them,
// and its whole index list (every piece of it, in order). Empty for a mesh without
// geometry.
ObjGeometry readMeshGeometry(const Mesh& mesh);

// A texture's pixels as RGBA rows, its first row first as it was uploaded; no pixels for
// a texture that is not valid.
DecodedImage readTexturePixels(const Texture2D& texture);
