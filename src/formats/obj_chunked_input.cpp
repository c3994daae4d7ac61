#include "formats/obj_chunked_input.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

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

ChunkedInput::ChunkedInput(Reader reader, std::size_t chunk_bytes)
    : reader_(std::move(reader)), buffer_(std::max<std::size_t>(chunk_bytes, 1) + 16) {}

void ChunkedInput::stop() {
    stopped_ = true;
    setg(buffer_.data(), buffer_.data(), buffer_.data());
}

ChunkedInput::int_type ChunkedInput::underflow() {
    if (stopped_) return traits_type::eof();
    if (!sniffed_) {
        sniffed_ = true;
        if (!sniffByteOrderMark()) {
            stop();
            return traits_type::eof();
        }
    }
    // Bytes the guard held back last time come first.
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(delivered_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(filled_), buffer_.begin());
    filled_ -= delivered_;
    delivered_ = 0;
    while (delivered_ == 0) {
        const std::size_t got = reader_(buffer_.data() + filled_, buffer_.size() - filled_);
        filled_ += got;
        delivered_ = guard_.scan(buffer_.data(), filled_, got == 0);
        if (guard_.lineTooLong()) {
            stop();
            return traits_type::eof();
        }
        if (got == 0) break;
    }
    if (delivered_ == 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + delivered_);
    return traits_type::to_int_type(buffer_[0]);
}

// Reads the text's first four bytes (all of a shorter text), which the first chunk
// then starts with. A UTF-8 mark is dropped; false for a UTF-16 or UTF-32 one, which
// the parser would read as a jumble of NUL bytes.
bool ChunkedInput::sniffByteOrderMark() {
    while (filled_ < 4) {
        const std::size_t got = reader_(buffer_.data() + filled_, 4 - filled_);
        if (got == 0) break;
        filled_ += got;
    }
    byteOrderMark_ = byteOrderMarkOf(buffer_.data(), filled_);
    if (byteOrderMark_ == ByteOrderMark::Utf8) {
        std::copy(buffer_.begin() + 3, buffer_.begin() + static_cast<std::ptrdiff_t>(filled_), buffer_.begin());
        filled_ -= 3;
    }
    return byteOrderMark_ != ByteOrderMark::Utf16 && byteOrderMark_ != ByteOrderMark::Utf32;
}

ChunkedInput::Reader readerOf(RegularFile& file) {
    return [&file](char* destination, std::size_t capacity) { return file.readSome(destination, capacity); };
}

} // namespace obj_reader
