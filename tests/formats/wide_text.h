#pragma once

#include <string>

// ASCII text written in a wider encoding, as UTF-16 (width 2) or UTF-32 (width 4) write
// it, in either byte order; the byte-order mark is the caller's to add.
inline std::string wide(const std::string& text, bool big_endian, int width) {
    std::string out;
    for (const char c : text) {
        std::string unit(static_cast<std::size_t>(width), '\0');
        unit[big_endian ? unit.size() - 1 : 0] = c;
        out += unit;
    }
    return out;
}
