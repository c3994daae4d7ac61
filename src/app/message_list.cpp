/*
 * Keeps a bounded queue of messages, dropping the oldest when full, and formats their times.
 */
#include "app/message_list.h"

#include <ctime>

void MessageList::add(MessageKind kind, std::string text, std::chrono::system_clock::time_point time,
                      std::string brief) {
    // Making room first keeps the size within capacity_, which is at least 1, so the deque popped
    // is never empty.
    if (messages_.size() == capacity_) messages_.pop_front();
    messages_.push_back(Message{kind, std::move(text), time, std::move(brief)});
    ++revision_;
}

std::string clockText(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}
