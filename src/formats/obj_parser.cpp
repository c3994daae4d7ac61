/*
 * Turns OBJ text from a stream or a path into a mesh by handing parseInBatches a reader, the
 * text's size and the options. Two callbacks go along: one records a batch's statements, the other
 * feeds them straight to the MeshBuilder. Both run ObjLineScanner, so a line is read alike either
 * way.
 */
#include "formats/obj_parser.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "formats/obj_batch_records.h"
#include "formats/obj_line_scanner.h"
#include "formats/obj_mesh_builder.h"
#include "formats/obj_threaded_parse.h"
#include "formats/regular_file.h"

using namespace obj_reader;

namespace {

// The scanner is local to the call, so it carries no state from one batch to the next.
void recordLines(const char* text, std::size_t size, BatchRecords& records) {
    ObjLineScanner scanner;
    RecordWriter writer(records);
    scanner.scan(text, size, writer);
}

void buildLines(const char* text, std::size_t size, MeshBuilder& builder) {
    ObjLineScanner scanner;
    scanner.scan(text, size, builder);
}

// The scanner reads indices past the int range as none itself: no guard needed.
constexpr BatchReading kScannerReading{false, recordLines, buildLines};

} // namespace

ObjGeometry parseObj(std::istream& in, const ObjParseOptions& options) {
    return parseObjInChunks(in, kReadChunkBytes, options);
}

ObjGeometry parseObjInChunks(std::istream& in, std::size_t chunk_bytes, const ObjParseOptions& options) {
    return parseInBatches(readerOf(in, chunk_bytes), bytesLeftIn(in), options, kScannerReading);
}

ObjGeometry parseObjFile(const std::string& path, const ObjParseOptions& options) {
    RegularFile file;
    switch (file.open(path)) {
    case FileOpenStatus::Opened:
        break;
    case FileOpenStatus::CannotOpen:
        return ObjGeometry::failed(ObjStatus::CannotOpen);
    case FileOpenStatus::NotRegularFile:
        return ObjGeometry::failed(ObjStatus::NotRegularFile);
    }
    if (!options.materialFolder.empty()) return parseInBatches(readerOf(file), file.size(), options, kScannerReading);
    // The caller's options are const, so a copy takes the folder: models/car.obj gives models, a
    // bare car.obj leaves it empty.
    ObjParseOptions beside_the_model = options;
    beside_the_model.materialFolder = std::filesystem::path(path).parent_path().string();
    return parseInBatches(readerOf(file), file.size(), beside_the_model, kScannerReading);
}
