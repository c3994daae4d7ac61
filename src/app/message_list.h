#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

// What a message says about the user's files and actions, and how loudly.
enum class MessageKind { Error, Warning, Info };

struct Message {
    MessageKind kind;
    std::string text;
    std::chrono::system_clock::time_point time;
    // What the panel's status row shows of it, when shorter than text (a file's bare name
    // and the reason); empty when the row shows text itself.
    std::string brief;
};

// The messages the window shows, oldest first. Bounded: a folder of broken files picked
// one after another must not grow the editor without end, so past the capacity the
// oldest message goes. Not thread-safe; the GUI thread owns it.
class MessageList {
public:
    static constexpr std::size_t kDefaultCapacity = 500;

    explicit MessageList(std::size_t capacity = kDefaultCapacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    void add(MessageKind kind, std::string text, std::chrono::system_clock::time_point time, std::string brief = "");
    void clear() {
        messages_.clear();
        ++revision_;
    }
    // Counts the changes to the list, so whoever shows it can tell that it changed.
    std::uint64_t revision() const { return revision_; }

    const std::deque<Message>& all() const { return messages_; }
    // The newest message, or nullptr when there is none.
    const Message* latest() const { return messages_.empty() ? nullptr : &messages_.back(); }

private:
    std::size_t capacity_;
    std::deque<Message> messages_;
    std::uint64_t revision_ = 0;
};

// "HH:MM:SS" of time in the local time zone, as the messages window lists it.
std::string clockText(std::chrono::system_clock::time_point time);
