/*
 * Turns arbitrary bytes into valid UTF-8 and back without loss for NUL-free input, and makes text
 * fit for one message line. One sequence check decides both validity and which bytes are escaped,
 * so the two cannot disagree. Escaping and unescaping share the form of a NUL and two lower-case
 * digits; a change to one must be made in the other.
 */
#include "formats/lossless_text.h"

#include <cstdint>

namespace {

const char kHexDigits[] = "0123456789abcdef";

// The length of the valid UTF-8 sequence that starts at text[at], or 0 when none does.
std::size_t validSequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80; // the second byte's range, narrowed where overlongs and surrogates lie
    std::uint8_t high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 9F BF would spell U+07FF, which fits in two bytes; ED A0 80 would spell the surrogate
        // U+D800.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Must come before the reads below, which rely on the whole sequence lying inside text.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return -1;
}

} // namespace

bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = validSequenceAt(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string storableText(std::string_view bytes, bool* escaped) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = validSequenceAt(bytes, at);
        // A NUL is valid UTF-8 of length 1, so it needs its own test to reach the escape branch.
        if (length > 0 && bytes[at] != '\0') {
            text.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        // Only one byte is consumed, so the next may start a valid sequence: C3 28 becomes NUL,
        // "c3", "(".
        const auto byte = static_cast<std::uint8_t>(bytes[at++]);
        text += '\0';
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 0x0F];
        // The flag is never cleared here, so the caller sets its starting value.
        if (escaped != nullptr && byte != 0) *escaped = true;
    }
    return text;
}

std::optional<std::string> bytesOfStorableText(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\0') {
            bytes += text[at];
            continue;
        }
        if (at + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[at + 1]);
        const int low = hexValue(text[at + 2]);
        // Only a byte of no valid sequence is ever escaped, and each of those is 0x80 or above.
        if (high < 8 || low < 0) return std::nullopt;
        // For "e9" this is 14 * 16 + 9 = 233, the byte 0xE9.
        bytes += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return bytes;
}

std::string printableText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // Unsigned, since a negative char would fail the range test and index outside the digits.
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\r') {
            shown += "\\r";
        } else {
            shown += "\\x";
            shown += kHexDigits[byte >> 4];
            shown += kHexDigits[byte & 0x0F];
        }
    }
    return shown;
}
