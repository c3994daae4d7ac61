/*
 * Tracks the net heap bytes allocated while a HeapWatch lives, through hooks on the
 * AddressSanitizer allocator, and keeps the highest level reached. The constructor zeroes the
 * counters before raising the flag that both hooks test, and the destructor lowers it. Flag and
 * counters belong to the process, so allocations on other threads count too. Without the sanitizer
 * no hook is compiled in and peak() stays 0.
 */
#include "heap_watch.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define EDITOR_WATCH_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EDITOR_WATCH_HEAP 1
#endif
#endif

#ifdef EDITOR_WATCH_HEAP
// From the sanitizer runtime's allocator interface; gcc ships no header for it.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}
#endif

namespace {

std::atomic<bool> watching{false};
std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

#ifdef EDITOR_WATCH_HEAP
void onMalloc(const volatile void*, std::size_t size) {
    if (!watching.load(std::memory_order_relaxed)) return;
    const std::int64_t now = liveBytes.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
    std::int64_t peak = peakBytes.load();
    // A failed exchange reloads peak, so the loop also ends once another thread has stored a
    // higher value.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

void onFree(const volatile void* pointer) {
    if (!watching.load(std::memory_order_relaxed) || pointer == nullptr) return;
    // Blocks from before the watch are subtracted too, so the level can go negative: freeing 100
    // old bytes, then allocating 150, gives a peak of 50.
    liveBytes.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(pointer)));
}

bool installHooks() {
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    return true;
}
#endif

} // namespace

HeapWatch::HeapWatch() {
#ifdef EDITOR_WATCH_HEAP
    static const bool installed = installHooks();
    (void)installed;
#endif
    liveBytes = 0;
    peakBytes = 0;
    watching = true;
}

HeapWatch::~HeapWatch() { watching = false; }

std::int64_t HeapWatch::peak() const { return peakBytes.load(); }

bool heapIsWatched() {
#ifdef EDITOR_WATCH_HEAP
    return true;
#else
    return false;
#endif
}
