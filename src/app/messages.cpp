#include "app/messages.h"

#include <iostream>

#include "formats/lossless_text.h"

MessageList& postedMessages() {
    // Made on first use, so a message posted before main (or by a test) finds it ready.
    static MessageList messages;
    return messages;
}

void postMessage(MessageKind kind, const std::string& text, const std::string& brief) {
    // File names in a message are the user's bytes: a line break or an escape sequence in
    // one is shown, not obeyed, so no name can forge a line of its own.
    const std::string line = printableText(text);
    std::cerr << line << "\n";
    postedMessages().add(kind, line, std::chrono::system_clock::now(), printableText(brief));
}
