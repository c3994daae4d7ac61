#pragma once

// How OBJ text reaches the parser: in large chunks, each through the text guard, after a
// look at its byte-order mark. Part of the OBJ reader (obj_parser.h).

#include <cstddef>
#include <functional>
#include <streambuf>
#include <vector>

#include "formats/obj_text_guard.h"
#include "formats/regular_file.h"

namespace obj_reader {

constexpr std::size_t kReadChunkBytes = 64 * 1024;

// What the first bytes of the text say about its encoding.
enum class ByteOrderMark { None, Utf8, Utf16, Utf32 };

ByteOrderMark byteOrderMarkOf(const char* text, std::size_t size);

// Buffers input in large chunks so the parser's per-character reads stay cheap, and can
// be cut short: text in a wide encoding is refused before the parser reads any of it,
// and so is the rest of a file with an overlong line. Every chunk passes the text guard
// before the parser sees it.
class ChunkedInput : public std::streambuf {
public:
    using Reader = std::function<std::size_t(char* destination, std::size_t capacity)>;

    // Room for the digits the guard may hold back comes on top of a chunk.
    explicit ChunkedInput(Reader reader, std::size_t chunk_bytes = kReadChunkBytes);

    // From now on the input looks finished to its reader.
    void stop();

    bool lineTooLong() const { return guard_.lineTooLong(); }
    const ObjTextGuard& guard() const { return guard_; }
    ByteOrderMark byteOrderMark() const { return byteOrderMark_; }

protected:
    int_type underflow() override;

private:
    bool sniffByteOrderMark();

    Reader reader_;
    std::vector<char> buffer_;
    ObjTextGuard guard_;
    std::size_t filled_ = 0;    // bytes in buffer_
    std::size_t delivered_ = 0; // of those, the ones handed to the parser
    bool stopped_ = false;
    bool sniffed_ = false;
    ByteOrderMark byteOrderMark_ = ByteOrderMark::None;
};

// Reads from file, which must outlive the reader.
ChunkedInput::Reader readerOf(RegularFile& file);

} // namespace obj_reader
