/*
 * Puts the outcome of reading a glTF file into words for the user. One function names the failure,
 * the other tallies the primitives left out, and the first quotes the second when a scene was read
 * but gave nothing to draw.
 */
#include "formats/gltf_scene.h"

std::string describeGltfFailure(const GltfScene& scene) {
    switch (scene.status) {
    case GltfStatus::Read:
        // Status Read alone is not success: without objects it is worded as a failure.
        if (!scene.objects.empty()) return std::string();
        return scene.skipped.skippedPrimitives() > 0
                   ? "no drawable triangles in its scene (" + describeGltfSkipped(scene) + ")"
                   : "no drawable triangles in its scene";
    case GltfStatus::CannotOpen:
        return "missing or unreadable";
    case GltfStatus::NotRegularFile:
        return "not a regular file";
    case GltfStatus::TooLarge:
        return "too large: " + scene.detail;
    case GltfStatus::NotGltf:
        return "not a glTF file";
    case GltfStatus::Refused:
        return "refused: " + scene.detail;
    case GltfStatus::Invalid:
        return "not a valid glTF file: " + scene.detail;
    case GltfStatus::Stopped:
        return "stopped";
    case GltfStatus::ReadFailed:
        return scene.detail.empty() ? std::string("reading it failed") : "reading it failed: " + scene.detail;
    case GltfStatus::OutOfMemory:
        return "not enough memory to read it";
    }
    return std::string();
}

std::string describeGltfSkipped(const GltfScene& scene) {
    const GltfSkipped& skipped = scene.skipped;
    if (skipped.skippedPrimitives() == 0) return std::string();
    std::string why;
    // Reasons with a count of zero are left out: 3 notTriangles and 2 sparse among 8 primitives
    // give "5 of 8 primitives skipped (3 not triangles, 2 with sparse accessors)".
    const auto add = [&why](std::size_t count, const char* reason) {
        if (count == 0) return;
        why += (why.empty() ? "" : ", ") + std::to_string(count) + " " + reason;
    };
    add(skipped.notTriangles, "not triangles");
    add(skipped.withoutPositions, "without positions");
    add(skipped.sparse, "with sparse accessors");
    return std::to_string(skipped.skippedPrimitives()) + " of " + std::to_string(skipped.primitives) +
           " primitives skipped (" + why + ")";
}
