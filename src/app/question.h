#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct Editor;

// Something the editor does later, once the user has answered or the dialog has closed.
using Continuation = std::function<void(Editor&)>;

// A question the user answers before the editor goes on: a modal window titled title with
// text and one button per answer, the last of them the one that changes nothing. The
// window shows the oldest question waiting; answered is called with the button's label
// after the question is gone, so it may ask another.
struct Question {
    std::string title;
    std::string text; // names in it shown with printableText, so none can look like another line
    std::vector<std::string> buttons;
    std::function<void(Editor&, const std::string& answer)> answered;
    // What the question is about, for not asking it twice; empty for most.
    std::string topic;
};

// The questions waiting, oldest first; each has a number of its own, so two questions of
// one title in a row are two windows.
class Questions {
public:
    void ask(Question question) { waiting_.push_back({nextNumber_++, std::move(question)}); }
    bool empty() const { return waiting_.empty(); }
    const Question& front() const { return waiting_.front().question; }
    bool asking(const std::string& topic) const {
        for (const Waiting& waiting : waiting_) {
            if (waiting.question.topic == topic) return true;
        }
        return false;
    }
    unsigned long frontNumber() const { return waiting_.front().number; }
    // Takes the oldest question out, for its answer to be given.
    Question take() {
        Question question = std::move(waiting_.front().question);
        waiting_.pop_front();
        return question;
    }

private:
    struct Waiting {
        unsigned long number;
        Question question;
    };
    std::deque<Waiting> waiting_;
    unsigned long nextNumber_ = 1;
};
