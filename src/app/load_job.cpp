/*
 * Runs one reader and hands its outcome to another thread through an atomic state. The reader
 * reports bytes through advance(), whose false return tells it to stop; cancel() only raises the
 * flag behind that answer. takeResult() yields data only after run() has stored Done or Failed.
 */
#include "app/load_job.h"

#include <algorithm>
#include <new>
#include <utility>

bool LoadProgress::advance(std::uint64_t bytes_read) {
    bytesRead_.store(bytes_read, std::memory_order_relaxed);
    return !cancelRequested();
}

float LoadProgress::fraction() const {
    const std::uint64_t total = totalBytes();
    if (total == 0) return 0.0f;
    // Bytes beyond the total are capped: 50 of 200 gives 0.25, 250 of 200 gives 1.
    return std::min(1.0f, static_cast<float>(static_cast<double>(bytesRead()) / static_cast<double>(total)));
}

void LoadJob::run() {
    if (progress_.cancelRequested()) {
        state_.store(LoadState::Cancelled, std::memory_order_release);
        return;
    }
    state_.store(LoadState::Running, std::memory_order_release);
    LoadResult result;
    try {
        result = reader_(progress_);
    } catch (const std::bad_alloc&) {
        result = LoadResult{};
        result.reason = "not enough memory to read it";
    }
    if (progress_.cancelRequested()) {
        // Freed here and now, on the loader thread, so a cancelled load holds nothing.
        state_.store(LoadState::Cancelled, std::memory_order_release);
        return;
    }
    const bool succeeded = result.succeeded;
    result_ = std::move(result);
    // Stored last, with release, so a thread that acquires Done or Failed also sees the complete
    // result_.
    state_.store(succeeded ? LoadState::Done : LoadState::Failed, std::memory_order_release);
}

void LoadJob::cancel() { progress_.cancelRequested_.store(true, std::memory_order_release); }

bool LoadJob::finished() const {
    const LoadState now = state();
    return now == LoadState::Done || now == LoadState::Failed || now == LoadState::Cancelled;
}

LoadResult LoadJob::takeResult() {
    const LoadState now = state();
    // Until then run() may still be writing result_, so it is not touched.
    if (now != LoadState::Done && now != LoadState::Failed) return LoadResult{};
    return std::move(result_);
}
