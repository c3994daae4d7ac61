#include "app/messages.h"

#include <iostream>

void postMessage(MessageKind, const std::string& text) { std::cerr << text << "\n"; }
