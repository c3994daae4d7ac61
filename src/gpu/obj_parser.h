#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// The first shape of an OBJ file as parallel vertex arrays addressed by one index list,
// ready for upload. No GL is involved, so this can be tested, fuzzed and timed alone.
struct ObjGeometry {
    std::vector<float> positions;       // x, y, z per vertex
    std::vector<float> texcoords;       // u, v per vertex; empty unless every vertex has one
    std::vector<float> normals;         // x, y, z per vertex; empty unless every vertex has one
    std::vector<std::uint32_t> indices; // three per triangle, each below vertexCount()

    std::size_t vertexCount() const { return positions.size() / 3; }
};

// Reads OBJ text up to the end of its first shape: the faces before the first `g` or `o`
// statement that follows a face. Each distinct (position, texcoord, normal) corner becomes
// one vertex, numbered in order of first use; after a material change reuse starts over.
// A face with n corners becomes the fan (c0, c(k-1), ck), k = 2 .. n-1. A face with fewer
// than three corners or a missing or out-of-range position is dropped; an out-of-range
// texcoord or normal index counts as none. Material libraries named by `mtllib` are read
// relative to the working directory, and only when they are regular files of sane size.
// Never throws: input that exhausts memory gives no geometry.
ObjGeometry parseObj(std::istream& in);

// parseObj on the file at path. Anything but a readable regular file gives no geometry.
ObjGeometry parseObjFile(const std::string& path);
