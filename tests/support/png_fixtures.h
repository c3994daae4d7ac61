#pragma once

#include <string>
#include <vector>

#include <lodepng.h>

using Bytes = std::vector<unsigned char>;

// A PNG encoded in exactly the given colour type and depth (no automatic conversion).
// pixels are packed as LodePNG expects for that mode; palette holds RGBA quadruples.
struct TestPng {
    unsigned width;
    unsigned height;
    LodePNGColorType colourType;
    unsigned bitDepth;
    Bytes pixels;
    Bytes palette;
    bool interlaced = false;
};
Bytes encodePng(const TestPng& png);

// Pieces of hand-made PNG files.
Bytes pngSignature();
Bytes pngChunk(const std::string& type, const Bytes& data);
Bytes ihdrChunk(unsigned width, unsigned height, unsigned bit_depth, unsigned colour_type);
Bytes zlibCompress(const Bytes& data);
Bytes concat(const std::vector<Bytes>& parts);

// Inserts a chunk right after the IHDR chunk of a PNG.
Bytes withChunkAfterHeader(const Bytes& png, const Bytes& chunk);

std::string writeTempBytes(const std::string& name, const Bytes& bytes);

// Writes RGBA pixels read back from GL (rows from the bottom) as a PNG the right way up.
void saveGlFrame(const std::string& path, const Bytes& rgba, unsigned width, unsigned height);
