#pragma once

// What an OBJ parse gives: the mesh as arrays ready for upload, and what kept it from
// being read or which faces it dropped. No parsing here, so code that only hands a parsed
// mesh on needs nothing of the parser.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ObjStatus {
    Parsed,         // read to the end, which may still have given no faces
    CannotOpen,     // missing or unreadable
    NotRegularFile, // a directory, FIFO, device or socket: never read
    LineTooLong,    // a line longer than the parser is given: refused before it
    Utf16Text,      // starts with a UTF-16 byte-order mark: refused unread
    Utf32Text,      // starts with a UTF-32 byte-order mark: refused unread
    OutOfMemory
};

// The face statements of a file and those that were dropped, by the first reason found
// in each: a face is dropped whole.
struct ObjFaceCounts {
    std::size_t read = 0;              // face statements with at least one corner
    std::size_t tooFewCorners = 0;     // one or two corners
    std::size_t missingPosition = 0;   // a corner naming no position the file declares before it
    std::size_t nonFinitePosition = 0; // a corner at an infinite or NaN position
    std::size_t tooManyVertices = 0;   // past what 32-bit indices number

    std::size_t skipped() const { return tooFewCorners + missingPosition + nonFinitePosition + tooManyVertices; }
    bool operator==(const ObjFaceCounts& other) const {
        return read == other.read && tooFewCorners == other.tooFewCorners && missingPosition == other.missingPosition &&
               nonFinitePosition == other.nonFinitePosition && tooManyVertices == other.tooManyVertices;
    }
};

// The triangles of one material: indices[firstIndex, firstIndex + indexCount).
struct ObjMaterialGroup {
    std::string material; // the name a `usemtl` line gives, as written; "" before any
    std::uint32_t firstIndex;
    std::uint32_t indexCount;

    bool operator==(const ObjMaterialGroup& other) const {
        return material == other.material && firstIndex == other.firstIndex && indexCount == other.indexCount;
    }
};

// A whole OBJ file as parallel vertex arrays addressed by one index list, ready for
// upload. No GL is involved, so this can be tested, fuzzed and timed alone.
struct ObjGeometry {
    std::vector<float> positions; // x, y, z per vertex
    std::vector<float> texcoords; // u, v per vertex; empty unless every vertex has one
    // x, y, z per vertex; empty only when computing them was turned off or the parse was
    // stopped (ObjParseOptions::stopRequested)
    std::vector<float> normals;
    std::vector<std::uint32_t> indices;   // three per triangle, each below vertexCount()
    ObjStatus status = ObjStatus::Parsed; // all arrays are empty unless Parsed
    ObjFaceCounts faces;
    // The names `mtllib` lines give, in file order, as written (a backslash keeps the
    // blank after it in the name). Which of them the parse itself read, for the names of
    // their materials, does not show here.
    std::vector<std::string> materialLibraries;
    // Empty when the file has no `usemtl` line; else the triangles in runs, one per
    // material that has any, in the order each was first used, which together cover
    // indices whole. The triangles are put in that order, each material's in file order.
    std::vector<ObjMaterialGroup> materialGroups;

    std::size_t vertexCount() const { return positions.size() / 3; }

    // No geometry, for a file that could not be read.
    static ObjGeometry failed(ObjStatus why) {
        ObjGeometry geometry;
        geometry.status = why;
        return geometry;
    }
};

// Why geometry holds no triangles, in words for the user: "no drawable triangles in it"
// for a file that was read (with the faces it skipped and why, when it had any), else
// what kept it from being read.
std::string describeEmptyObj(const ObjGeometry& geometry);

// "<N> of <M> faces skipped (<why>)" for a file that dropped faces, else empty.
std::string describeSkippedFaces(const ObjGeometry& geometry);
