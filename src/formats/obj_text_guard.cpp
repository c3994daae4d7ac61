#include "formats/obj_text_guard.h"

#include <algorithm>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace obj_reader {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Bit k set when text[k] is a digit, for k in [0, 16).
std::uint32_t digitsOf16(const char* text) {
#ifdef __SSE2__
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i at_least_zero = _mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1));
    const __m128i at_most_nine = _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(at_least_zero, at_most_nine)));
#else
    std::uint32_t digits = 0;
    for (int k = 0; k < 16; ++k) digits |= static_cast<std::uint32_t>(isDigit(text[k])) << k;
    return digits;
#endif
}

// Whether ten digits in a row end among the second sixteen bytes, given a bit per
// byte for each sixteen. Bit j of `ten` is set when bytes j to j + 9 are digits.
bool hasTenDigits(std::uint32_t first, std::uint32_t second) {
    const std::uint32_t both = first | (second << 16);
    const std::uint32_t two = both & (both >> 1);
    const std::uint32_t four = two & (two >> 2);
    const std::uint32_t eight = four & (four >> 4);
    const std::uint32_t ten = eight & (eight >> 2);
    return (ten >> 7) != 0; // j + 9 >= 16
}

// The start of the run of digits that ends just before `at`, or at itself.
std::size_t startOfDigits(const char* text, std::size_t from, std::size_t at) {
    while (at > from && isDigit(text[at - 1])) --at;
    return at;
}

// Most of a face line is indices of a few digits, and only a run of ten digits or
// more can pass the int range. Looks at text[from, to), from outside any number, sixteen
// bytes at a time, and returns a place no later than the first such run where no
// number is in progress, so the digits from there on are read whole: the start of
// that run, or of a run that reaches `to` (it may go on in the next text), or `to`.
std::size_t skipShortNumbers(const char* text, std::size_t from, std::size_t to) {
    std::size_t i = from;
    std::uint32_t previous = 0; // the digits of the sixteen bytes before i, one bit a byte
    for (; to - i >= 16; i += 16) {
        const std::uint32_t digits = digitsOf16(text + i);
        if (hasTenDigits(previous, digits)) return startOfDigits(text, from, i);
        previous = digits;
    }
    // The last few bytes are the end of the sixteen before `to`, which text holds
    // once `to` is that far in.
    if (i < to && to >= 16) {
        const std::size_t left = to - i;
        const std::uint32_t digits = digitsOf16(text + to - 16) >> (16 - left);
        if (hasTenDigits(previous, digits)) return startOfDigits(text, from, i);
        i = to;
    }
    return startOfDigits(text, from, i);
}

} // namespace

std::size_t ObjTextGuard::scan(char* text, std::size_t size, bool at_end) {
    // The parser ends lines at '\n' and '\r'; "\r\n" here only adds an empty line.
    // Each kind of break is searched for once per occurrence, so text with only one
    // kind costs no more than text with both.
    auto next = [text, size](char c, std::size_t from) {
        const void* found = std::memchr(text + from, c, size - from);
        return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text) : size;
    };
    std::size_t next_lf = next('\n', 0);
    std::size_t next_cr = next('\r', 0);
    std::size_t i = 0;
    while (i < size) {
        if (next_lf < i) next_lf = next('\n', i);
        if (next_cr < i) next_cr = next('\r', i);
        const std::size_t line_end = std::min(next_lf, next_cr);
        if (lineBytes_ + (line_end - i) > kMaxLineBytes) {
            lineTooLong_ = true;
            return i + (kMaxLineBytes - lineBytes_);
        }
        lineBytes_ += line_end - i;
        for (; i < line_end && line_ != Line::Face && line_ != Line::Other; ++i) {
            const char c = text[i];
            if (line_ == Line::SawF)
                line_ = c == ' ' || c == '\t' ? Line::Face : Line::Other;
            else if (c == 'f')
                line_ = Line::SawF;
            else if (c != ' ' && c != '\t')
                line_ = Line::Other;
        }
        if (line_ == Line::Face) scanFaceText(text, i, line_end);
        i = line_end;
        if (i < size) { // at a line break
            ++i;
            lineBytes_ = 0;
            line_ = Line::Start;
            inNumber_ = false;
        }
    }
    // An index cut off here may still overflow with the digits that follow; its
    // significant digits (at most ten) wait for them. Leading zeros change nothing.
    if (!at_end && inNumber_ && !overflowed_ && value_ != 0) {
        lineBytes_ -= size - significantStart_;
        value_ = 0;
        return significantStart_;
    }
    return size;
}

// Rewrites the indices in text[from, to), part of a face line, that overflow an int.
// The state lives in locals while the text is written: stores through char* could
// alias the members and keep the compiler from holding them in registers.
void ObjTextGuard::scanFaceText(char* text, std::size_t from, std::size_t to) {
    bool in_number = inNumber_;
    bool overflowed = overflowed_;
    std::uint64_t value = value_;
    std::size_t significant_start = significantStart_;
    for (std::size_t i = from; i < to; ++i) {
        if (!in_number) {
            i = skipShortNumbers(text, i, to);
            if (i == to) break;
        }
        const char c = text[i];
        if (!isDigit(c)) {
            in_number = false;
            continue;
        }
        if (!in_number) {
            in_number = true;
            overflowed = false;
            value = 0;
        }
        if (overflowed) {
            text[i] = '0';
            continue;
        }
        if (value == 0) {
            if (c == '0') continue;
            significant_start = i;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            overflowed = true;
            std::fill(text + significant_start, text + i + 1, '0');
        }
    }
    inNumber_ = in_number;
    overflowed_ = overflowed;
    value_ = value;
    significantStart_ = significant_start;
}

} // namespace obj_reader
