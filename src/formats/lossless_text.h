#pragma once

// Names and paths are the user's bytes, which need not be UTF-8 (a file system takes any
// byte but '/' and NUL in a name), while JSON text must be. These keep any bytes in a JSON
// string and bring them back, and show them in one line of a message.

#include <optional>
#include <string>
#include <string_view>

// True when text is UTF-8 as JSON takes it: no overlong forms, no surrogates, nothing past
// U+10FFFF.
bool isValidUtf8(std::string_view text);

// bytes as JSON string content: every valid UTF-8 sequence as it is, and each byte that is
// part of none as a NUL followed by the byte in two lower-case hexadecimal digits. A NUL
// never occurs in a name or a path, so it can mark an escape; a NUL given all the same is
// written as the escape "\0" "00", which bytesOfStorableText refuses rather than read the
// text after it as an escape that was never made. Sets *escaped when any byte needed it.
std::string storableText(std::string_view bytes, bool* escaped = nullptr);

// The bytes storableText was given, back; nothing when text holds a NUL that begins no
// escape of a byte that needed one.
std::optional<std::string> bytesOfStorableText(std::string_view text);

// text for one line of a message: each control character (a line break, a tab, an escape
// sequence's start) shown as "\n", "\t", "\r" or "\x1b", so that no name can begin a line
// of its own or change how a terminal shows the rest.
std::string printableText(std::string_view text);
