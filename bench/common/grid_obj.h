#pragma once

// The OBJ files the load benchmarks parse, written on every run instead of being kept.

#include <string>

// How the grid is written.
struct GridObjForm {
    bool normals = true;  // vn lines and v/vt/vn corners; else no vn lines and v/vt corners
    bool quads = false;   // one quad per cell; else two triangles
    int rowsPerGroup = 0; // a `g` line before every this many rows of cells; 0: none
    // Waves a few grid widths long, a smooth surface at any size; else a wave every 20
    // or so cells, which at a fine grid folds neighbouring cells by more than 60 degrees
    // (computed normals then split the vertices along every fold).
    bool gentle = false;
};

// A wavy grid of n x n cells (2 n^2 triangles); every corner names a position, a texture
// coordinate and, by default, a normal, as exported meshes do. The middle column's left
// corners name a second texture coordinate, a seam: one position with two texture
// coordinates, so those positions become two vertices each. False when the file cannot
// be written.
bool writeGridObj(const std::string& path, int n, const GridObjForm& form = {});

// A flat grid of n x n cells over shared points, positions only: each cell an L-shaped
// hexagon, which is not convex, and the square that completes it. False when the file
// cannot be written.
bool writeConcaveTilesObj(const std::string& path, int n);
