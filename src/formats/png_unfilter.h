#pragma once

#include <cstddef>

// Undoes the filter of one PNG scanline of 8-bit RGB or RGBA pixels (3 or 4 bytes a pixel).
//
// filtered points at the scanline as inflated: its filter type byte, then row_bytes bytes.
// The pixels go to out, which may be filtered + 1 itself or lie before it (the rows of an
// image are packed over their own filter bytes as they are undone), but never after it.
// prior is the previous row's pixels, or null for the first row of the image. False for a
// filter type PNG does not have (above 4).
bool unfilterScanline(unsigned char* out, const unsigned char* filtered, const unsigned char* prior,
                      std::size_t row_bytes, unsigned bytes_per_pixel);
