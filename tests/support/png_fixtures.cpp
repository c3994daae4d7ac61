/*
 * Builds PNG data in memory, either as whole images through LodePNG or chunk by chunk, with zlib
 * supplying checksums and compressed data. The builders return byte vectors, so a test can join
 * signature, header and further chunks in file order, or splice a chunk into an encoded image.
 */
#include "png_fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <zlib.h>

#include "temp_file.h"

Bytes encodePng(const TestPng& png) {
    LodePNGState state;
    lodepng_state_init(&state);
    state.encoder.auto_convert = 0;
    state.info_png.interlace_method = png.interlaced ? 1 : 0;
    // The raw pixels and the file get the same mode and palette, so the encoder has nothing to
    // convert.
    for (LodePNGColorMode* mode : {&state.info_raw, &state.info_png.color}) {
        mode->colortype = png.colourType;
        mode->bitdepth = png.bitDepth;
        // Only complete quadruples are added: 10 palette bytes give two colours, and the last two
        // bytes are ignored.
        for (std::size_t i = 0; i + 3 < png.palette.size(); i += 4)
            lodepng_palette_add(mode, png.palette[i], png.palette[i + 1], png.palette[i + 2], png.palette[i + 3]);
    }
    unsigned char* out = nullptr;
    std::size_t size = 0;
    const unsigned error = lodepng_encode(&out, &size, png.pixels.data(), png.width, png.height, &state);
    lodepng_state_cleanup(&state);
    if (error != 0) throw std::runtime_error(std::string("test PNG not encoded: ") + lodepng_error_text(error));
    Bytes encoded(out, out + size);
    // LodePNG hands over a malloc'ed buffer, released here once its bytes are copied.
    free(out);
    return encoded;
}

Bytes pngSignature() { return {137, 80, 78, 71, 13, 10, 26, 10}; }

namespace {

void appendBigEndian(Bytes& bytes, unsigned long value) {
    // Four bytes, highest first: 258 becomes 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(value >> shift));
}

} // namespace

Bytes pngChunk(const std::string& type, const Bytes& data) {
    Bytes chunk;
    // Reserved up front; growing the vector piecemeal here also trips a false
    // -Wstringop-overflow in GCC 12 at -O3.
    chunk.reserve(12 + type.size() + data.size());
    appendBigEndian(chunk, data.size());
    chunk.insert(chunk.end(), type.begin(), type.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The checksum covers the type and the data but not the four length bytes in front; the inner
    // call gives zlib's starting value.
    const unsigned long crc = crc32(crc32(0, nullptr, 0), chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    appendBigEndian(chunk, crc);
    return chunk;
}

Bytes ihdrChunk(unsigned width, unsigned height, unsigned bit_depth, unsigned colour_type) {
    Bytes data;
    appendBigEndian(data, width);
    appendBigEndian(data, height);
    // The three zeros are the compression, filter and interlace methods, so the header declares no
    // interlacing.
    data.insert(data.end(), {static_cast<unsigned char>(bit_depth), static_cast<unsigned char>(colour_type), 0, 0, 0});
    return pngChunk("IHDR", data);
}

Bytes zlibCompress(const Bytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress(out.data(), &size, data.data(), static_cast<uLong>(data.size())) != Z_OK)
        throw std::runtime_error("zlib compress failed");
    // compressBound gave the worst case; compress has since put the real length into size.
    out.resize(size);
    return out;
}

Bytes concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes withChunkAfterHeader(const Bytes& png, const Bytes& chunk) {
    // The 25 are length 4, type 4, data 13 and checksum 4, so the cut falls at byte 33.
    const std::size_t after_header = 8 + 25; // signature, then IHDR's 13 bytes in a chunk
    // Copied into a vector of its final size: inserting into a shorter one trips a false
    // -Wstringop-overflow in GCC 12 at -O3.
    Bytes out(png.size() + chunk.size());
    auto at = std::copy(png.begin(), png.begin() + after_header, out.begin());
    at = std::copy(chunk.begin(), chunk.end(), at);
    std::copy(png.begin() + after_header, png.end(), at);
    return out;
}

std::string writeTempBytes(const std::string& name, const Bytes& bytes) {
    return writeTempFile(name, std::string(bytes.begin(), bytes.end()));
}

void saveGlFrame(const std::string& path, const Bytes& rgba, unsigned width, unsigned height) {
    Bytes flipped(rgba.size());
    const std::size_t row = std::size_t{width} * 4;
    // With a height of 3, output row 0 is copied from input row 2.
    for (unsigned y = 0; y < height; ++y)
        std::copy_n(rgba.begin() + (height - 1 - y) * row, row, flipped.begin() + y * row);
    lodepng_encode32_file(path.c_str(), flipped.data(), width, height);
}
