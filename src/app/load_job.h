#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "app/material_loads.h"
#include "formats/gltf_scene.h"
#include "formats/obj_parser.h"
#include "formats/texture_file.h"
#include "scene/bounds.h"

// One file load that runs away from the GUI thread: a reader that does the slow part
// (reading, parsing, decoding; never GL), its progress in bytes, a cancel flag the reader
// checks between chunks, and what it found. No GL and no GUI, so tests drive it with a
// reader of their own.
enum class LoadState { Queued, Running, Done, Failed, Cancelled };

// What a reader is handed: where to report progress, and whether to stop.
class LoadProgress {
public:
    void setTotalBytes(std::uint64_t total) { totalBytes_.store(total, std::memory_order_relaxed); }
    // Records the bytes read so far. False once the load is cancelled: the reader stops.
    bool advance(std::uint64_t bytes_read);
    bool cancelRequested() const { return cancelRequested_.load(std::memory_order_acquire); }

    std::uint64_t bytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }
    std::uint64_t totalBytes() const { return totalBytes_.load(std::memory_order_relaxed); }
    // bytesRead over totalBytes, within [0, 1]; 0 while the total is unknown.
    float fraction() const;

private:
    friend class LoadJob;
    std::atomic<std::uint64_t> bytesRead_{0};
    std::atomic<std::uint64_t> totalBytes_{0};
    std::atomic<bool> cancelRequested_{false};
};

// What a finished reader hands back to the GUI thread.
struct LoadResult {
    bool succeeded = false;
    std::string reason;           // why not, in words for the user, when it did not succeed
    ObjGeometry geometry;         // a mesh load's data
    Bounds bounds;                // the box around the mesh's positions, found while they are at hand
    ModelMaterialReads materials; // a mesh load's own materials, when it has any
    // A glTF model's load: its objects, meshes, materials and images instead of the
    // geometry above, and the box around each mesh's positions.
    bool gltfModel = false;
    GltfScene gltf;
    std::vector<Bounds> gltfBounds;
    DecodedTexture image;     // a texture load's data
    bool translucent = false; // some pixel of image is less than opaque
};

using LoadReader = std::function<LoadResult(LoadProgress& progress)>;

class LoadJob {
public:
    explicit LoadJob(LoadReader reader) : reader_(std::move(reader)) {}
    LoadJob(const LoadJob&) = delete;
    LoadJob& operator=(const LoadJob&) = delete;

    // Runs the reader once, on the loader thread: Queued, then Running, then Done or
    // Failed as the reader says, or Cancelled when cancel() came first or meanwhile. A
    // cancelled job drops whatever the reader gave back, on the spot.
    void run();

    // Any thread, any time; a job that already ended keeps its state.
    void cancel();

    LoadState state() const { return state_.load(std::memory_order_acquire); }
    bool finished() const;
    const LoadProgress& progress() const { return progress_; }

    // The reader's result, once the state is Done or Failed; moved out, so only once.
    LoadResult takeResult();

private:
    LoadReader reader_;
    LoadProgress progress_;
    // Written by run() before state_ says Done or Failed, read only after.
    LoadResult result_;
    std::atomic<LoadState> state_{LoadState::Queued};
};
