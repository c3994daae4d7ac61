#pragma once

#include <string>
#include <vector>

// Encodes RGB pixels as read back from GL (rows bottom-up, 3 bytes a pixel, no padding)
// into an 8-bit RGB PNG with the top row first, and saves it atomically. Returns an empty
// string on success, else why no file was written.
std::string savePixelsAsPng(const std::string& path, const std::vector<unsigned char>& bottomUpRgb,
                            unsigned width, unsigned height);
