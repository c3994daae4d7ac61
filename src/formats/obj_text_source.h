#pragma once

// Where OBJ text comes from, and the look at its byte-order mark before anything else
// reads it. Part of the OBJ reader (obj_parser.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>

#include "formats/regular_file.h"

namespace obj_reader {

// Reads at most capacity bytes of the text into destination and says how many; 0 at
// the end (or once the reading was stopped).
using TextReader = std::function<std::size_t(char* destination, std::size_t capacity)>;

// How much a read asks for once a batch of lines is full and only the rest of its last
// line is wanted.
constexpr std::size_t kReadChunkBytes = 64 * 1024;

// What the first bytes of the text say about its encoding.
enum class ByteOrderMark { None, Utf8, Utf16, Utf32 };

ByteOrderMark byteOrderMarkOf(const char* text, std::size_t size);

// Reads from file, which must outlive the reader.
TextReader readerOf(RegularFile& file);

// Reads from in, at most chunk_bytes at a time (at least 1); in must outlive the reader.
TextReader readerOf(std::istream& in, std::size_t chunk_bytes);

// What in says is left of it, 0 when it does not know.
std::uint64_t bytesLeftIn(std::istream& in);

} // namespace obj_reader
