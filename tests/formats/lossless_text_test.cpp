// Any bytes survive a trip through a JSON string, valid UTF-8 untouched, and no name can
// start a line of a message.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "formats/lossless_text.h"

namespace {

using namespace std::string_literals;

// Names of arbitrary bytes are made storable as valid UTF-8 and turned back. A byte that belongs
// to no valid sequence becomes a NUL and two lowercase hex digits, which works as a mark because
// names hold no NUL. The way back refuses a NUL that starts no proper escape. Printing is
// separate: it makes control characters visible in messages.
TEST(LosslessText, ValidUtf8IsKeptAndEveryOtherByteEscapedAndBroughtBack) {
    const struct {
        const char* what;
        std::string bytes;
        std::string stored;
        bool escaped;
    } rows[] = {
        {"plain ASCII", "chair.obj", "chair.obj", false},
        {"other scripts", "椅子 ünï.obj", "椅子 ünï.obj", false},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80.obj", "\xF0\x9F\x98\x80.obj", false},
        {"Latin-1", "caf\xE9.obj", "caf\0e9.obj"s, true},
        {"a lone continuation byte", "a\x80z",
         "a\0"
         "80z"s,
         true},
        {"an overlong slash", "\xC0\xAF", "\0c0\0af"s, true},
        {"a surrogate", "\xED\xA0\x80",
         "\0ed\0a0\0"
         "80"s,
         true},
        {"past U+10FFFF", "\xF4\x90\x80\x80",
         "\0f4\0"
         "90\0"
         "80\0"
         "80"s,
         true},
        {"cut short", "\xE2\x82",
         "\0e2\0"
         "82"s,
         true},
        {"a valid one after a broken one", "\xE2\xE2\x82\xAC", "\0e2\xE2\x82\xAC"s, true},
    };
    for (const auto& row : rows) {
        bool escaped = false;
        const std::string stored = storableText(row.bytes, &escaped);
        EXPECT_EQ(row.stored, stored) << row.what;
        EXPECT_EQ(row.escaped, escaped) << row.what;
        EXPECT_TRUE(isValidUtf8(stored)) << row.what;
        EXPECT_EQ(!row.escaped, isValidUtf8(row.bytes)) << row.what;
        // A refusal shows up as a mismatch with this text instead of an exception from an empty
        // optional.
        EXPECT_EQ(row.bytes, bytesOfStorableText(stored).value_or("(refused)")) << row.what;
    }
}

TEST(LosslessText, RandomBytesComeBackAsTheyWere) {
    std::mt19937 random(26);
    std::uniform_int_distribution<int> byte(1, 255); // a NUL is never in a name
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 39, so the empty string is covered too.
        std::string bytes(static_cast<std::size_t>(round % 40), ' ');
        for (char& c : bytes) c = static_cast<char>(byte(random));
        const std::string stored = storableText(bytes);
        ASSERT_TRUE(isValidUtf8(stored)) << round;
        ASSERT_EQ(bytes, bytesOfStorableText(stored).value_or("(refused)")) << round;
    }
}

TEST(LosslessText, ANulThatBeginsNoEscapeIsRefused) {
    // The escapes end early, have one digit, have no hex digits, or stand for the ASCII bytes 0x41
    // and 0x0a, which are valid as they are and so never escaped. The literals are split after the
    // NUL because "\041" would be read as one octal escape.
    for (const std::string& text : {"a\0"s,
                                    "a\0"
                                    "8"s,
                                    "a\0zz"s,
                                    "a\0"
                                    "41"s,
                                    "a\0"
                                    "0a"s}) {
        EXPECT_FALSE(bytesOfStorableText(text).has_value()) << text.size();
    }
}

TEST(PrintableText, ControlCharactersAreShownNotObeyed) {
    EXPECT_EQ("plain name.obj", printableText("plain name.obj"));
    EXPECT_EQ("two\\nlines.obj", printableText("two\nlines.obj"));
    EXPECT_EQ("a\\tb\\rc", printableText("a\tb\rc"));
    EXPECT_EQ("\\x1b[31mred\\x7f", printableText("\x1b[31mred\x7f"));
    // The s suffix keeps the NUL; as a plain C string the argument would be empty.
    EXPECT_EQ("\\x00", printableText("\0"s));
    EXPECT_EQ("椅子", printableText("椅子"));
}

} // namespace
