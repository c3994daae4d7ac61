#include "app/messages.h"

#include <iostream>

MessageList& postedMessages() {
    // Made on first use, so a message posted before main (or by a test) finds it ready.
    static MessageList messages;
    return messages;
}

void postMessage(MessageKind kind, const std::string& text) {
    std::cerr << text << "\n";
    postedMessages().add(kind, text, std::chrono::system_clock::now());
}
