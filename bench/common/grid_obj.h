#pragma once

// The OBJ file the load benchmarks parse, written on every run instead of being kept.

#include <string>

// A wavy grid of n x n quads, each split into two triangles (2 n^2 triangles); every corner
// names a position, a texture coordinate and a normal, as exported meshes do. The middle
// column's left corners name a second texture coordinate, a seam: one position with two
// texture coordinates, so those positions become two vertices each. False when the file
// cannot be written.
bool writeGridObj(const std::string& path, int n);
