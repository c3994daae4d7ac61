#include "formats/obj_text_source.h"

#include <algorithm>
#include <initializer_list>

namespace obj_reader {

ByteOrderMark byteOrderMarkOf(const char* text, std::size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    auto starts_with = [&](std::initializer_list<unsigned char> mark) {
        return size >= mark.size() && std::equal(mark.begin(), mark.end(), bytes);
    };
    // UTF-32 little-endian starts like UTF-16 little-endian, so it is looked for first.
    if (starts_with({0xFF, 0xFE, 0x00, 0x00}) || starts_with({0x00, 0x00, 0xFE, 0xFF})) return ByteOrderMark::Utf32;
    if (starts_with({0xFF, 0xFE}) || starts_with({0xFE, 0xFF})) return ByteOrderMark::Utf16;
    if (starts_with({0xEF, 0xBB, 0xBF})) return ByteOrderMark::Utf8;
    return ByteOrderMark::None;
}

TextReader readerOf(RegularFile& file) {
    return [&file](char* destination, std::size_t capacity) { return file.readSome(destination, capacity); };
}

TextReader readerOf(std::istream& in, std::size_t chunk_bytes) {
    chunk_bytes = std::max<std::size_t>(chunk_bytes, 1);
    return [&in, chunk_bytes](char* destination, std::size_t capacity) -> std::size_t {
        in.read(destination, static_cast<std::streamsize>(std::min(capacity, chunk_bytes)));
        return static_cast<std::size_t>(in.gcount());
    };
}

std::uint64_t bytesLeftIn(std::istream& in) {
    // A string's stream and the editor's file reader know; sizing the mesh arrays ahead
    // needs it.
    const std::streamsize left = in.rdbuf() != nullptr ? in.rdbuf()->in_avail() : 0;
    return left > 0 ? static_cast<std::uint64_t>(left) : 0;
}

} // namespace obj_reader
