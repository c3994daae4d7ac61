#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

enum class ObjStatus {
    Parsed,         // read up to the end of its first shape, which may still hold no faces
    CannotOpen,     // missing or unreadable
    NotRegularFile, // a directory, FIFO, device or socket: never read
    LineTooLong,    // a line longer than the parser is given: refused before it
    OutOfMemory
};

// The first shape of an OBJ file as parallel vertex arrays addressed by one index list,
// ready for upload. No GL is involved, so this can be tested, fuzzed and timed alone.
struct ObjGeometry {
    std::vector<float> positions;       // x, y, z per vertex
    std::vector<float> texcoords;       // u, v per vertex; empty unless every vertex has one
    std::vector<float> normals;         // x, y, z per vertex; empty unless every vertex has one
    std::vector<std::uint32_t> indices; // three per triangle, each below vertexCount()
    ObjStatus status = ObjStatus::Parsed; // all arrays are empty unless Parsed

    std::size_t vertexCount() const { return positions.size() / 3; }
};

// Reads OBJ text up to the end of its first shape: the faces before the first `g` or `o`
// statement that follows a face. Each distinct (position, texcoord, normal) corner becomes
// one vertex, numbered in order of first use; after a material change reuse starts over.
// A face with n corners becomes the fan (c0, c(k-1), ck), k = 2 .. n-1. A face with fewer
// than three corners or a missing, out-of-range or non-finite position is dropped; an
// out-of-range texcoord or normal index, or a non-finite value, counts as none. An index
// beyond the int range is out of range too. Material libraries named by `mtllib` are read
// relative to the working directory, and only when they are regular files of sane size.
// Text with a line longer than 2 MiB is refused (LineTooLong) before the parser holds it.
// Never throws: input that exhausts memory gives no geometry.
ObjGeometry parseObj(std::istream& in);

// parseObj reading chunk_bytes at a time. Where the chunks end must not change the result;
// tests and fuzzing compare the two.
ObjGeometry parseObjInChunks(std::istream& in, std::size_t chunk_bytes);

// parseObj on the file at path. Anything but a readable regular file gives no geometry.
ObjGeometry parseObjFile(const std::string& path);

// Why geometry holds no triangles, in words for the user: "no drawable triangles in it"
// for a file that was read, else what kept it from being read.
const char* describeEmptyObj(const ObjGeometry& geometry);
