#pragma once

// The OBJ load on several cores, part of the OBJ reader (obj_parser.h). Reading numbers
// is most of an OBJ load, and it needs no context: a line means the same wherever it
// stands. So the text is cut into batches of whole lines, worker threads run the parser
// over batches ahead of time and record what it reports, and the calling thread replays
// those records through the one MeshBuilder in file order. Everything that does depend on
// what came before (relative indices, vertex numbering, material names, face counts) is
// decided by the replay, exactly as the parse on one thread decides it, so both give the
// same result bit for bit.

#include <cstdint>

#include "formats/obj_chunked_input.h"
#include "formats/obj_geometry.h"
#include "formats/obj_parse_options.h"

namespace obj_reader {

// The threads a parse with these options takes, the calling thread included.
unsigned threadsFor(const ObjParseOptions& options);

// The parse of the text reader gives, on threadsFor(options) threads: the same result as
// the parse on one thread, bit for bit. text_bytes: how long the text is expected to be,
// 0 when unknown.
ObjGeometry parseInBatches(ChunkedInput::Reader reader, std::uint64_t text_bytes, const ObjParseOptions& options);

} // namespace obj_reader
