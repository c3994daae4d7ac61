#pragma once

// The check of OBJ text before tinyobjloader's parser reads it, for the two things that
// parser cannot take; only the reference parse (obj_reference_parse.h) needs it, the
// line scanner takes both itself. Part of the OBJ reader (obj_parser.h).

#include <cstddef>
#include <cstdint>

// The OBJ reader's parts share their names in a namespace of their own, out of the way
// of the rest of the editor's.
namespace obj_reader {

// No modeller writes lines anywhere near this long; a face of 60,000 corners in the
// v/vt/vn form takes about 1.2 MB.
constexpr std::size_t kMaxLineBytes = 2 * 1024 * 1024;

// Looks at the text before the parser does. The parser reads face indices with atoi, so
// a number past the int range wraps around to some valid vertex (4294967297 becomes 1):
// such numbers are rewritten as zeros, which the mesh code takes as "none", like any
// other index out of range. And it holds each line whole in memory and splits it into
// pieces without bound, so a line longer than kMaxLineBytes refuses the file before the
// parser has to hold it.
class ObjTextGuard {
public:
    // Scans text[0, size) after what was scanned before, rewriting overflowing indices in
    // place. Returns how many bytes may go to the parser: all, except the digits of an
    // index cut off by the end of text while more may follow (at_end false), which must
    // be scanned again with what follows them; or, once a line is too long, the bytes
    // before it went over.
    std::size_t scan(char* text, std::size_t size, bool at_end);

    bool lineTooLong() const { return lineTooLong_; }

private:
    enum class Line { Start, SawF, Face, Other };

    void scanFaceText(char* text, std::size_t from, std::size_t to);

    Line line_ = Line::Start;
    std::size_t lineBytes_ = 0;
    bool lineTooLong_ = false;
    // The run of digits being read in a face line.
    bool inNumber_ = false;
    bool overflowed_ = false;
    std::uint64_t value_ = 0;
    std::size_t significantStart_ = 0; // where its first nonzero digit is in the text
};

} // namespace obj_reader
