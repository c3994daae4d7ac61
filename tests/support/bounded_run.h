#pragma once

// Runs a piece of a test in a child process under a time and memory bound, so a hang or
// a runaway allocation fails that row instead of the whole test program or the machine.

#include <cstddef>
#include <functional>
#include <string>

struct BoundedRun {
    bool finished = false;      // exited normally: neither killed by the bound nor crashed
    std::string result;         // what the body returned
    std::string failure;        // why it did not finish: a signal, or the body threw
    double seconds = 0;         // wall time of the child
    std::size_t peakBytes = 0;  // the child's peak resident memory beyond what it started with
};

// Runs body in a forked child with alarm(seconds) as a hang guard and, outside
// AddressSanitizer builds (whose shadow memory needs a huge address space), the address
// space capped at bytes beyond its size at the start. The parent measures time and peak
// memory either way. body must not touch the GL context or the GUI: they stay the parent's.
BoundedRun runBounded(const std::function<std::string()>& body, unsigned seconds, std::size_t bytes);

// The same bound for a piece that must run in the test's own process (it needs the GL
// context or the GUI): alarm(seconds) ends the program on a hang, and outside
// AddressSanitizer builds the address space may grow by at most bytes while it lives.
class InProcessBound {
public:
    InProcessBound(unsigned seconds, std::size_t bytes);
    ~InProcessBound();
    InProcessBound(const InProcessBound&) = delete;
    InProcessBound& operator=(const InProcessBound&) = delete;

private:
    unsigned long long previousLimit_ = 0;
    bool limited_ = false;
};

// Time and memory bound of every hostile-input row.
constexpr unsigned kRowSeconds = 2;
constexpr std::size_t kRowBytes = std::size_t{1} << 30;
