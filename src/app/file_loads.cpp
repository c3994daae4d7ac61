#include "app/file_loads.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <istream>
#include <thread>

#include "formats/gltf_reader.h"
#include "formats/observed_file_buf.h"
#include "formats/regular_file.h"

namespace {

LoadResult failedWith(std::string reason) {
    LoadResult result;
    result.reason = std::move(reason);
    return result;
}

// The environment variable EDITOR_READ_BYTES_PER_SECOND caps how fast the loader reads,
// 0 or unset for no cap. It is there for tests of what the window does during a long
// load (the progress bar, Cancel, closing): with a cap, a load lasts long enough to
// watch on any machine, however fast its parser.
std::uint64_t readRateCap() {
    static const std::uint64_t kCap = [] {
        const char* value = std::getenv("EDITOR_READ_BYTES_PER_SECOND");
        return value != nullptr ? std::strtoull(value, nullptr, 10) : 0;
    }();
    return kCap;
}

// Waits, a slice at a time so a cancel is seen soon, until reading bytes_read by now
// keeps within the cap.
bool keepWithinReadRate(std::uint64_t bytes_read, std::chrono::steady_clock::time_point started,
                        const LoadProgress& progress) {
    const std::uint64_t cap = readRateCap();
    if (cap == 0) return true;
    const auto due = started + std::chrono::microseconds(bytes_read * 1000000 / cap);
    while (std::chrono::steady_clock::now() < due) {
        if (progress.cancelRequested()) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            due - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
    }
    return true;
}

ObservedFileBuf::Observer reportingTo(LoadProgress& progress) {
    const auto started = std::chrono::steady_clock::now();
    return [&progress, started](std::uint64_t bytes_read) {
        return keepWithinReadRate(bytes_read, started, progress) && progress.advance(bytes_read);
    };
}

} // namespace

LoadResult readMeshFile(const std::string& path, LoadProgress& progress, const ImageLimits& texture_limits) {
    if (nothingAt(path)) return failedWith(kNothingThere);
    RegularFile file;
    switch (file.open(path)) {
    case FileOpenStatus::Opened:
        break;
    case FileOpenStatus::CannotOpen:
        return failedWith(describeEmptyObj(ObjGeometry::failed(ObjStatus::CannotOpen)));
    case FileOpenStatus::NotRegularFile:
        return failedWith(describeEmptyObj(ObjGeometry::failed(ObjStatus::NotRegularFile)));
    }
    progress.setTotalBytes(file.size());
    ObservedFileBuf observed(file, reportingTo(progress));
    std::istream stream(&observed);
    LoadResult result;
    ObjParseOptions options;
    // A load cancelled near the end of a large file would otherwise go on computing the
    // normals of what it read (a cut last face lacks them) for hundreds of milliseconds,
    // holding that memory.
    options.stopRequested = [&observed] { return observed.stopped(); };
    options.materialFolder = std::filesystem::path(path).parent_path().string();
    result.geometry = parseObj(stream, options);
    if (result.geometry.indices.empty()) return failedWith(describeEmptyObj(result.geometry));
    result.bounds = boundsOfPositions(result.geometry.positions);
    flipTexcoordRows(result.geometry.texcoords);
    result.materials =
        readModelMaterials(path, result.geometry, texture_limits, [&progress] { return progress.cancelRequested(); });
    result.succeeded = true;
    return result;
}

bool isGltfPath(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".gltf" || extension == ".glb";
}

LoadResult readGltfModelFile(const std::string& path, LoadProgress& progress, const ImageLimits& texture_limits) {
    if (nothingAt(path)) return failedWith(kNothingThere);
    RegularFile file;
    const FileOpenStatus opened = file.open(path);
    if (opened != FileOpenStatus::Opened)
        return failedWith(describeGltfFailure(GltfScene::failed(
            opened == FileOpenStatus::NotRegularFile ? GltfStatus::NotRegularFile : GltfStatus::CannotOpen)));
    progress.setTotalBytes(file.size());
    GltfReadOptions options;
    options.imageLimits = texture_limits;
    const ObservedFileBuf::Observer observer = reportingTo(progress);
    options.observer = [&observer](std::uint64_t bytes_read) { return observer(bytes_read); };
    LoadResult result;
    result.gltfModel = true;
    result.gltf = readGltfFile(file, path, options);
    if (result.gltf.status != GltfStatus::Read) return failedWith(describeGltfFailure(result.gltf));
    if (result.gltf.objects.empty()) {
        const std::string skipped = describeGltfSkipped(result.gltf);
        return failedWith("no mesh node with triangles in its default scene" +
                          (skipped.empty() ? std::string() : " (" + skipped + ")"));
    }
    for (const GltfMesh& mesh : result.gltf.meshes)
        result.gltfBounds.push_back(boundsOfPositions(mesh.geometry.positions));
    result.succeeded = true;
    return result;
}

LoadResult readModelFile(const std::string& path, LoadProgress& progress, const ImageLimits& texture_limits) {
    return isGltfPath(path) ? readGltfModelFile(path, progress, texture_limits)
                            : readMeshFile(path, progress, texture_limits);
}

LoadResult readTextureFile(const std::string& path, const ImageLimits& limits, LoadProgress& progress) {
    if (nothingAt(path)) return failedWith(kNothingThere);
    DecodedTexture unreadable;
    RegularFile file;
    if (file.open(path) != FileOpenStatus::Opened) return failedWith(describeTextureFailure(unreadable, limits));
    progress.setTotalBytes(file.size());

    // Decoded as it is read: the common images never hold their whole file in memory,
    // and the progress moves with the decode.
    LoadResult result;
    result.image = decodeTextureFile(file, limits, ImagePixels::RgbWhenOpaque, reportingTo(progress));
    if (result.image.status != TextureStatus::Decoded) return failedWith(describeTextureFailure(result.image, limits));
    result.translucent = hasTranslucentPixels(result.image);
    result.succeeded = true;
    return result;
}
