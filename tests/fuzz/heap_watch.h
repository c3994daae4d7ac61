#pragma once

// How much heap a piece of a fuzz check takes, in sanitizer builds (whose allocator can
// be hooked); elsewhere the watch sees nothing and heapIsWatched() says so.

#include <cstdint>

// The most the heap held above its level when the watch began, while it lives. One at a
// time.
class HeapWatch {
public:
    HeapWatch();
    ~HeapWatch();
    HeapWatch(const HeapWatch&) = delete;
    HeapWatch& operator=(const HeapWatch&) = delete;
    std::int64_t peak() const;
};

// True when the heap of this process can be watched (a sanitizer build).
bool heapIsWatched();

// What work gives, with the most the heap held while it ran in peak.
template <typename Work>
auto withHeapPeak(const Work& work, std::int64_t& peak) {
    HeapWatch watch;
    auto result = work();
    peak = watch.peak();
    return result;
}
