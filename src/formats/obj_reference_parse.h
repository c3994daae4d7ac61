#pragma once

// The OBJ parse through tinyobjloader's callback parser, the way the editor read OBJ text
// before it had a line scanner of its own: the same batches, records, builder and
// materials, with that parser reading the lines. The tests and the fuzzers hold the
// scanner to it (tests/fuzz/fuzz_checks.h): the same statements, numbers aside, which
// the scanner reads exactly where that parser was off in the last bit. Not used by the
// editor itself. Part of the OBJ reader (obj_parser.h).

#include <cstddef>
#include <istream>
#include <string>

#include "formats/obj_batch_records.h"
#include "formats/obj_geometry.h"
#include "formats/obj_parse_options.h"

// parseObjInChunks (obj_parser.h) with tinyobjloader reading the lines.
ObjGeometry parseObjReference(std::istream& in, std::size_t chunk_bytes, const ObjParseOptions& options = {});

// Which reader turns lines into statements.
enum class ObjLineReader { Scanner, TinyObj };

// The statements of text read whole as one batch (after the text guard, for
// tinyobjloader): text without a byte-order mark, as the batches hand it on.
obj_reader::BatchRecords recordObjText(const std::string& text, ObjLineReader reader);

// The mesh the builder makes of these statements, as at the end of a parse.
ObjGeometry buildFromRecords(const obj_reader::BatchRecords& records, const ObjParseOptions& options = {});
