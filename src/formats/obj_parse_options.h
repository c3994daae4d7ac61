#pragma once

// What the OBJ parse does beyond reading the file; apart from the parser's entry points
// (obj_parser.h) so the parts of the parse can take it without including those.

#include <cstddef>
#include <functional>
#include <string>

// What the parse does beyond reading the file. The editor keeps both on; turned off, the
// parse gives the plain result (every face a fan, normals only where the file has them at
// every corner), which the benchmarks time against.
struct ObjParseOptions {
    bool trueShapes = true;     // non-convex faces triangulated into their own area
    bool computeNormals = true; // normals made when the file lacks some
    // Threads the parse may use, the calling thread included: it reads the text and builds
    // the mesh in file order while the others read the numbers of the lines ahead and
    // shape the faces it built. 0 is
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
    // Where relative `mtllib` names are looked for: the model's own folder, as every other
    // tool reads them. parseObjFile fills it in from the path when it is empty; text read
    // from a stream with none resolves them against the working directory.
    std::string materialFolder;
};
