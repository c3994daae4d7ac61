#pragma once

// The OBJ load in batches of lines, on one core or several, part of the OBJ reader
// (obj_parser.h). Reading the text is most of an OBJ load, and it needs no context: a
// line means the same wherever it stands. So the text is cut into batches of whole
// lines; on one thread each batch is read straight into the MeshBuilder, on several,
// worker threads read batches ahead of time and record their statements
// (obj_batch_records.h), and the calling thread replays those records through the one
// MeshBuilder in file order. Everything that does depend on what came before (relative
// indices, vertex numbering, materials, face counts) is decided by the builder, in file
// order, so every way gives the same result bit for bit; the shapes of faces of more
// than three corners, which depend on nothing but their corners, are then decided by
// whichever thread is free.

#include <cstddef>
#include <cstdint>

#include "formats/obj_geometry.h"
#include "formats/obj_parse_options.h"
#include "formats/obj_text_source.h"

namespace obj_reader {

struct BatchRecords;
class MeshBuilder;

// How the lines of a batch are read. text[size] is always a '\n', past the batch's own
// text, whether or not the batch ends in a line break.
struct BatchReading {
    // Whether indices past the int range are rewritten as zeros before the lines are
    // read, for a reader that would wrap them round (atoi).
    bool guardIndices;
    // Records the statements of text[0, size) into records, whose room holds on.
    void (*record)(const char* text, std::size_t size, BatchRecords& records);
    // Hands them straight to the builder, on one thread; when null, a parse on one
    // thread records each batch and replays it.
    void (*build)(const char* text, std::size_t size, MeshBuilder& builder);
};

// The threads a parse with these options takes, the calling thread included: as asked,
// or one per processor this process may run on (its affinity, not the machine's count),
// at most four.
unsigned threadsFor(const ObjParseOptions& options);

// The parse of the text reader gives, on threadsFor(options) threads, read as reading
// says; text_bytes is how long the text is expected to be, 0 when unknown, which lets
// the mesh arrays be sized ahead.
ObjGeometry parseInBatches(TextReader reader, std::uint64_t text_bytes, const ObjParseOptions& options,
                           const BatchReading& reading);

} // namespace obj_reader
