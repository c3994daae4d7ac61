#pragma once

#include <string>

#include "app/message_list.h"

// Tells the user: writes text as one line on standard error and appends it, with the
// time, to the list the window shows; control characters in it (from a file's name, say)
// are shown escaped ("\n"), so it is always one line. Every message about the user's files and actions,
// or about what start-up found, goes through here so that the window shows the same
// lines as standard error. GUI thread only: the loader thread hands its findings back
// instead of posting them.
// brief, when given, is what the panel's status row shows instead (the whole text in its
// tooltip and in the window).
void postMessage(MessageKind kind, const std::string& text, const std::string& brief = "");

// The messages posted so far, for the panel and the messages window.
MessageList& postedMessages();
