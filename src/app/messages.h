#pragma once

#include <string>

// What a message says about the user's files and actions, and how loudly.
enum class MessageKind { Error, Warning, Info };

// Tells the user: writes text as one line on standard error. Every message about the
// user's files and actions, or about what start-up found, goes through here so that the
// window can show the same lines.
void postMessage(MessageKind kind, const std::string& text);
