#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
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

// A whole OBJ file as parallel vertex arrays addressed by one index list, ready for
// upload. No GL is involved, so this can be tested, fuzzed and timed alone.
struct ObjGeometry {
    std::vector<float> positions;       // x, y, z per vertex
    std::vector<float> texcoords;       // u, v per vertex; empty unless every vertex has one
    // x, y, z per vertex; empty only when computing them was turned off or the parse was
    // stopped (ObjParseOptions::stopRequested)
    std::vector<float> normals;
    std::vector<std::uint32_t> indices; // three per triangle, each below vertexCount()
    ObjStatus status = ObjStatus::Parsed; // all arrays are empty unless Parsed
    ObjFaceCounts faces;

    std::size_t vertexCount() const { return positions.size() / 3; }
};

// What the parse does beyond reading the file. The editor keeps both on; turned off, the
// parse gives the plain result (every face a fan, normals only where the file has them at
// every corner), which the benchmarks time against.
struct ObjParseOptions {
    bool trueShapes = true;     // non-convex faces triangulated into their own area
    bool computeNormals = true; // normals made when the file lacks some
    // Threads the parse may use, the calling thread included: it reads the text and builds
    // the mesh in file order while the others read the numbers of the lines ahead. 0 is
    // one per core (at most four); 1 keeps all on the calling thread. The result is the
    // same either way. Text of one batch or less never starts a thread.
    unsigned threads = 0;
    // The text per batch of lines when threaded; 0 is the default (128 KiB). Tests make
    // it small so that batches end at awkward places.
    std::size_t batchBytes = 0;
    // Asked once the text has ended: true when whoever reads it has stopped the stream and
    // will throw the result away (a cancelled load). The normals, which may take longer
    // than the rest of the parse, are then not computed.
    std::function<bool()> stopRequested;
};

// Reads OBJ text to its end: the faces of every group and object (`g`, `o`) go into the
// one mesh, in file order. Each distinct (position, texcoord, normal) corner becomes one
// vertex, numbered in order of first use; after a material change reuse starts over, and
// it goes on across `g` and `o` (they name parts of one model; sharing their seams keeps
// the vertex count and the smoothing whole). A triangle is kept as it is; a face with
// more corners that is convex becomes the fan (c0, c(k-1), ck), k = 2 .. n-1, and one
// that is not is triangulated into its own shape (see PolygonTriangulator; a
// self-intersecting one is fanned). A face with fewer than three corners or a missing,
// out-of-range or non-finite position is dropped and counted in faces; an out-of-range
// texcoord or normal index, or a non-finite value, counts as none. An index beyond the
// int range is out of range too. When some vertex has no normal, normals are computed
// for all (see computeCreasedNormals) and the file's own are not used. Material
// libraries named by `mtllib` are read relative to the working directory, and only when
// they are regular files of sane size. A UTF-8 byte-order mark is skipped; text that
// starts with a UTF-16 or UTF-32 one is refused. Text with a line longer than 2 MiB is
// refused (LineTooLong) before the parser holds it. Never throws: input that exhausts
// memory gives no geometry.
ObjGeometry parseObj(std::istream& in, const ObjParseOptions& options = {});

// parseObj reading chunk_bytes at a time. Where the chunks end must not change the result;
// tests and fuzzing compare the two.
ObjGeometry parseObjInChunks(std::istream& in, std::size_t chunk_bytes, const ObjParseOptions& options = {});

// parseObj on the file at path. Anything but a readable regular file gives no geometry.
ObjGeometry parseObjFile(const std::string& path, const ObjParseOptions& options = {});

// Why geometry holds no triangles, in words for the user: "no drawable triangles in it"
// for a file that was read (with the faces it skipped and why, when it had any), else
// what kept it from being read.
std::string describeEmptyObj(const ObjGeometry& geometry);

// "<N> of <M> faces skipped (<why>)" for a file that dropped faces, else empty.
std::string describeSkippedFaces(const ObjGeometry& geometry);
