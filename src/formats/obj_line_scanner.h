#pragma once

// The editor's reading of OBJ text, line by line, into the statements of
// obj_statements.h. Part of the OBJ reader (obj_parser.h).
//
// It reads every line as tinyobjloader's callback parser reads it, which the editor used
// before and which the tests keep as the reference (obj_reference_parse.h): the same
// lines are statements, split into the same pieces, and a piece that is no number reads
// as 0. Two things differ, both in that parser's favour of speed over the user's
// numbers: a number's value is the float nearest strtod's reading of it (fast_float
// reads exactly; the old parser summed digits in double and was off in the last bit now
// and then, and read "0e999" as NaN), and an index past the int range reads as 0, none,
// where atoi would have wrapped it to some valid-looking vertex. Everything is defined
// here so the loops inline into the callers' sinks.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fast_float/fast_float.h>

#include "formats/obj_statements.h"

namespace obj_reader {

namespace scan {

// What a byte means to the scanner, one lookup per byte.
constexpr unsigned char kBlank = 1;   // ' ', '\t': between pieces of a line
constexpr unsigned char kLineEnd = 2; // '\n', '\r', and NUL, which ends what a line says
constexpr unsigned char kSlash = 4;   // between the indices of a corner

struct ByteClasses {
    unsigned char of[256];
    constexpr ByteClasses() : of() {
        of[static_cast<unsigned char>(' ')] = kBlank;
        of[static_cast<unsigned char>('\t')] = kBlank;
        of[static_cast<unsigned char>('\n')] = kLineEnd;
        of[static_cast<unsigned char>('\r')] = kLineEnd;
        of[0] = kLineEnd;
        of[static_cast<unsigned char>('/')] = kSlash;
    }
};

inline constexpr ByteClasses kByteClasses{};

inline unsigned char classOf(char c) { return kByteClasses.of[static_cast<unsigned char>(c)]; }
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isBreak(char c) { return c == '\n' || c == '\r'; }
inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
// A piece of a line (a number, a corner) ends at a blank or where the line's words end.
inline bool endsPiece(char c) { return (classOf(c) & (kBlank | kLineEnd)) != 0; }
inline bool endsCornerPart(char c) { return (classOf(c) & (kBlank | kLineEnd | kSlash)) != 0; }

inline bool hasExponentMark(const char* from, const char* to) {
    for (; from < to; ++from)
        if ((*from | 0x20) == 'e') return true;
    return false;
}

// The number most exported files write, [-]digits[.digits] of at most 15 digits and
// nothing after them in its piece, read at p without fast_float's general machinery, which
// cost some 180 instructions a number: its digits as an integer (below 2^53) and a power
// of ten up to 10^15 are exact doubles, so their one division rounds once, to the double
// nearest the number, which is strtod's reading (fast_float takes the same path for such
// numbers). False, with p unmoved, for any other piece.
inline bool readShortDecimal(const char*& p, float& value) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr std::ptrdiff_t kMaxDigits = 15;
    const char* q = p;
    const bool negative = *q == '-';
    q += negative ? 1 : 0;
    const char* const integer_start = q;
    std::uint64_t digits = 0; // wraps round past 20 digits, which are refused below
    for (; isDigit(*q); ++q) digits = digits * 10 + static_cast<std::uint64_t>(*q - '0');
    std::ptrdiff_t count = q - integer_start;
    std::ptrdiff_t fraction_digits = 0;
    if (*q == '.') {
        const char* const fraction_start = ++q;
        for (; isDigit(*q); ++q) digits = digits * 10 + static_cast<std::uint64_t>(*q - '0');
        fraction_digits = q - fraction_start;
        count += fraction_digits;
    }
    if (count == 0 || count > kMaxDigits || !endsPiece(*q)) return false;
    const double number = static_cast<double>(digits) / kPowersOfTen[fraction_digits];
    value = static_cast<float>(negative ? -number : number);
    p = q;
    return true;
}

// One number of a `v`, `vt` or `vn` line, from p on: the blanks before it, then the piece
// up to the next blank or the end of the line's words, where p is left. The number is the
// longest start of the piece of the form [sign] digits [. [digits]] or [sign] . digits,
// with an exponent e[sign]digits after it; an 'e' right after the digits with no digits
// of its own makes the whole piece no number. last is where the text ends.
inline float readReal(const char*& p, const char* last) {
    while (isBlank(*p)) ++p;
    float value = 0;
    if (readShortDecimal(p, value)) return value;
    const char* q = p;
    const char* mantissa = p + (*p == '+' || *p == '-');
    if (isDigit(*mantissa) || *mantissa == '.') {
        const char* from = *p == '+' ? mantissa : p; // fast_float takes a '-' but no '+'
        double number = 0;
        const fast_float::from_chars_result read = fast_float::from_chars(from, last, number);
        // A point without digits ("-.", ".e5") is no number to strtod: 0.
        if (read.ec == std::errc()) {
            q = read.ptr;
            const bool bare_exponent = (*q | 0x20) == 'e' && !hasExponentMark(from, q);
            if (!bare_exponent) value = static_cast<float>(number);
        }
    }
    while (!endsPiece(*q)) ++q;
    p = q;
    return value;
}

constexpr std::uint64_t kMaxIndex = static_cast<std::uint64_t>(std::numeric_limits<int>::max());

// atoi's reading at p, which skips blanks and the other spaces a line can hold, takes a
// sign and the digits after it; a number past the int range gives 0. Returns where its
// digits end.
inline const char* readIndexSlowly(const char* p, int& value) {
    while (isBlank(*p) || *p == '\v' || *p == '\f') ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::uint64_t magnitude = 0;
    for (; isDigit(*p); ++p) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
        if (magnitude > kMaxIndex) magnitude = kMaxIndex + 1; // stays past the range, and small
    }
    const int number = magnitude > kMaxIndex ? 0 : static_cast<int>(magnitude);
    value = negative ? -number : number;
    return p;
}

// One index of a corner at p and the part of the corner it stands for, which runs to the
// next '/', blank or end of the line's words, counted from p: atoi skips spaces before its
// digits and the part does not, so a blank at p ends the part at once ("f 1/ 2" names
// texcoord 2 and then a corner at position 2, "f 1 \v 3" position 3 twice).
inline const char* readCornerPart(const char* p, int& value) {
    // Most indices are a few digits right at p, which cannot pass the int range: read
    // without the look for spaces, signs and overflow.
    if (isDigit(*p)) {
        std::uint32_t number = static_cast<std::uint32_t>(*p - '0');
        const char* q = p + 1;
        for (; isDigit(*q); ++q) number = number * 10 + static_cast<std::uint32_t>(*q - '0');
        if (q - p <= 9) {
            value = static_cast<int>(number);
            while (!endsCornerPart(*q)) ++q;
            return q;
        }
    }
    const char* const digits_end = readIndexSlowly(p, value);
    // From where the digits end when they start at p: the same place.
    const char* q = isDigit(*p) || *p == '-' || *p == '+' ? digits_end : p;
    while (!endsCornerPart(*q)) ++q;
    return q;
}

// A corner: i, i/j, i//k or i/j/k.
inline const char* readCorner(const char* p, ObjCorner& corner) {
    corner = ObjCorner{0, 0, 0};
    p = readCornerPart(p, corner.position);
    if (*p != '/') return p;
    ++p;
    if (*p == '/') return readCornerPart(p + 1, corner.normal);
    p = readCornerPart(p, corner.texcoord);
    if (*p != '/') return p;
    return readCornerPart(p + 1, corner.normal);
}

inline bool startsStatement(const char* p, const char (&keyword)[7]) {
    for (int i = 0; i < 6; ++i)
        if (p[i] != keyword[i]) return false;
    return isBlank(p[6]);
}

// The rest of the line's words from p: up to its break or a NUL byte.
inline std::string_view restOfLine(const char* p) {
    const char* end = p;
    while ((classOf(*end) & kLineEnd) == 0) ++end;
    return std::string_view(p, static_cast<std::size_t>(end - p));
}

// The names of an `mtllib` line: split at spaces (not tabs), a backslash taking the next
// byte into the name as it is; the piece after the last space is a name even when empty.
inline void splitLibraryNames(std::string_view text, std::vector<std::string>& names) {
    names.clear();
    std::string name;
    bool escaped = false;
    for (const char c : text) {
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
            continue;
        } else if (c == ' ') {
            if (!name.empty()) names.push_back(name);
            name.clear();
            continue;
        }
        name += c;
    }
    names.push_back(name);
}

} // namespace scan

// Reads whole lines of OBJ text and reports their statements to a sink. Keeps the room
// one line needs from call to call.
class ObjLineScanner {
public:
    // text[size] must be a line break ('\n'), so that every line ends inside the buffer:
    // the loops then look for the end of a line and nowhere else. A line the text ends
    // in without a break of its own is read like any other.
    template <typename Sink>
    void scan(const char* text, std::size_t size, Sink& sink) {
        const char* p = text;
        const char* const end = text + size;
        const char* const last = end + 1;
        while (p < end) {
            while (scan::isBlank(*p)) ++p;
            switch (*p) {
            case 'v':
                p = vertexStatement(p, last, sink);
                break;
            case 'f':
                if (scan::isBlank(p[1])) p = faceStatement(p + 2, sink);
                break;
            case 'u':
                if (scan::startsStatement(p, "usemtl")) sink.useMaterial(scan::restOfLine(p + 7));
                break;
            case 'm':
                if (scan::startsStatement(p, "mtllib")) {
                    scan::splitLibraryNames(scan::restOfLine(p + 7), names_);
                    sink.addMaterialLibraryLine(names_);
                }
                break;
            default:
                break; // comments, groups, objects, smoothing and whatever else: nothing to the mesh
            }
            while (!scan::isBreak(*p)) ++p;
            ++p;
        }
    }

private:
    template <typename Sink>
    static const char* vertexStatement(const char* p, const char* last, Sink& sink) {
        if (scan::isBlank(p[1])) {
            p += 2;
            const float x = scan::readReal(p, last);
            const float y = scan::readReal(p, last);
            const float z = scan::readReal(p, last);
            sink.addPosition(x, y, z);
        } else if (p[1] == 't' && scan::isBlank(p[2])) {
            p += 3;
            const float u = scan::readReal(p, last);
            const float v = scan::readReal(p, last);
            sink.addTexcoord(u, v);
        } else if (p[1] == 'n' && scan::isBlank(p[2])) {
            p += 3;
            const float x = scan::readReal(p, last);
            const float y = scan::readReal(p, last);
            const float z = scan::readReal(p, last);
            sink.addNormal(x, y, z);
        }
        return p;
    }

    template <typename Sink>
    const char* faceStatement(const char* p, Sink& sink) {
        while (scan::isBlank(*p)) ++p;
        corners_.clear();
        while ((scan::classOf(*p) & scan::kLineEnd) == 0) {
            ObjCorner corner;
            p = scan::readCorner(p, corner);
            corners_.push_back(corner);
            while (scan::isBlank(*p)) ++p;
        }
        if (!corners_.empty()) sink.addFace(corners_.data(), static_cast<int>(corners_.size()));
        return p;
    }

    std::vector<ObjCorner> corners_;
    std::vector<std::string> names_;
};

} // namespace obj_reader
