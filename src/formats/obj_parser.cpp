/*
 * Reads OBJ text from a stream or a file and returns the mesh, or a status saying why there is
 * none. Both sources are reduced to a reader that fills a buffer on request, and the thread count
 * then decides between parse() here and parseInBatches(). The reader refers to its source, so the
 * stream or file has to outlive the parse.
 */
#include "formats/obj_parser.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <tiny_obj_loader.h>

#include "formats/obj_chunked_input.h"
#include "formats/obj_material_library.h"
#include "formats/obj_mesh_builder.h"
#include "formats/obj_threaded_parse.h"
#include "formats/regular_file.h"

using namespace obj_reader;

namespace {

// The parse on one thread: the parser pulls the text through the guard chunk by chunk and
// hands each statement to the builder as it reads it.
ObjGeometry parse(ChunkedInput& input, const ObjParseOptions& options) {
    try {
        std::istream stream(&input);
        // The builder keeps a reference to the guard inside input, so input must outlive it.
        MeshBuilder builder(input.guard(), options);
        MaterialLibraryReader material_reader;
        tinyobj::LoadObjWithCallback(stream, MeshBuilder::callbacks(), &builder, &material_reader);
        // These are known only once the parser has pulled the text through input. They come before
        // finish(), so no normals are computed for refused text.
        if (input.lineTooLong()) return ObjGeometry::failed(ObjStatus::LineTooLong);
        if (input.byteOrderMark() == ByteOrderMark::Utf16) return ObjGeometry::failed(ObjStatus::Utf16Text);
        if (input.byteOrderMark() == ByteOrderMark::Utf32) return ObjGeometry::failed(ObjStatus::Utf32Text);
        return builder.finish();
    } catch (const std::exception&) {
        // Every standard exception ends up here, whatever its cause, and is reported as this one
        // status.
        return ObjGeometry::failed(ObjStatus::OutOfMemory);
    }
}

} // namespace

ObjGeometry parseObj(std::istream& in, const ObjParseOptions& options) {
    return parseObjInChunks(in, kReadChunkBytes, options);
}

ObjGeometry parseObjInChunks(std::istream& in, std::size_t chunk_bytes, const ObjParseOptions& options) {
    // A size of 0 would make each read ask for nothing, and the text would never advance.
    chunk_bytes = std::max<std::size_t>(chunk_bytes, 1);
    ChunkedInput::Reader reader = [&in, chunk_bytes](char* destination, std::size_t capacity) -> std::size_t {
        // The last read may come up short; gcount() gives what really arrived, and 0 once the
        // stream has ended.
        in.read(destination, static_cast<std::streamsize>(std::min(capacity, chunk_bytes)));
        return static_cast<std::size_t>(in.gcount());
    };
    if (threadsFor(options) > 1) {
        // A stream that knows how much is left (a string's, the editor's file reader)
        // lets the mesh arrays be sized ahead.
        const std::streamsize left = in.rdbuf() != nullptr ? in.rdbuf()->in_avail() : 0;
        // in_avail() may return -1, which the cast would turn into an enormous size; 0 stands for
        // an unknown length.
        return parseInBatches(std::move(reader), left > 0 ? static_cast<std::uint64_t>(left) : 0, options);
    }
    ChunkedInput input(std::move(reader), chunk_bytes);
    return parse(input, options);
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
    // A regular file knows its size, so the arrays can be sized ahead from the start.
    if (threadsFor(options) > 1) return parseInBatches(readerOf(file), file.size(), options);
    ChunkedInput input(readerOf(file));
    return parse(input, options);
}
