/*
 * Builds the wording of load results from counts, sizes and elapsed time. Most functions only
 * return text for the caller to post; reportSkippedFaces and reportLoadFailure post theirs
 * directly, as a warning and an error.
 */
#include "app/load_messages.h"

#include <filesystem>

#include "app/messages.h"

namespace {

// The steady clock keeps the figure right when the system time is changed. Part milliseconds are
// dropped, so 1.9 ms gives 1.
long elapsedMilliseconds(std::chrono::steady_clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

} // namespace

std::string loadedLine(const std::string& name, const std::string& what,
                       std::chrono::steady_clock::time_point started) {
    return "Loaded " + name + ": " + what + " in " + std::to_string(elapsedMilliseconds(started)) + " ms";
}

std::string meshSummary(const ObjGeometry& geometry) {
    // Three indices make a triangle: 36 indices read as 12 triangles.
    return std::to_string(geometry.vertexCount()) + " vertices, " + std::to_string(geometry.indices.size() / 3) +
           " triangles";
}

std::string imageSummary(const DecodedImage& image) {
    return std::to_string(image.width) + "x" + std::to_string(image.height) + " pixels";
}

void reportSkippedFaces(const std::string& path, const ObjGeometry& geometry) {
    const std::string skipped = describeSkippedFaces(geometry);
    if (!skipped.empty()) postMessage(MessageKind::Warning, "Loaded " + path + ": " + skipped);
}

std::string plural(std::size_t count, const char* noun, const char* nouns) {
    // Only 1 is singular, so zero gives "0 objects".
    if (count == 1) return "1 " + std::string(noun);
    return std::to_string(count) + " " + (nouns != nullptr ? std::string(nouns) : std::string(noun) + "s");
}

void reportLoadFailure(const std::string& what, const std::string& path, const std::string& reason) {
    postMessage(MessageKind::Error, "Could not load the " + what + " " + path + ": " + reason,
                std::filesystem::path(path).filename().string() + ": " + reason);
}
