#include "app/file_loads.h"

#include <istream>
#include <sstream>

#include "gpu/observed_file_buf.h"
#include "gpu/regular_file.h"

namespace {

LoadResult failedWith(std::string reason) {
    LoadResult result;
    result.reason = std::move(reason);
    return result;
}

ObjGeometry unreadObj(ObjStatus status) {
    ObjGeometry geometry;
    geometry.status = status;
    return geometry;
}

ObservedFileBuf::Observer reportingTo(LoadProgress& progress) {
    return [&progress](std::uint64_t bytes_read) { return progress.advance(bytes_read); };
}

} // namespace

LoadResult readMeshFile(const std::string& path, LoadProgress& progress) {
    RegularFile file;
    switch (file.open(path)) {
    case FileOpenStatus::Opened:
        break;
    case FileOpenStatus::CannotOpen:
        return failedWith(describeEmptyObj(unreadObj(ObjStatus::CannotOpen)));
    case FileOpenStatus::NotRegularFile:
        return failedWith(describeEmptyObj(unreadObj(ObjStatus::NotRegularFile)));
    }
    progress.setTotalBytes(file.size());
    ObservedFileBuf observed(file, reportingTo(progress));
    std::istream stream(&observed);
    LoadResult result;
    result.geometry = parseObj(stream);
    if (result.geometry.indices.empty()) return failedWith(describeEmptyObj(result.geometry));
    result.succeeded = true;
    return result;
}

LoadResult readTextureFile(const std::string& path, const PngLimits& limits, LoadProgress& progress) {
    DecodedPng unreadable;
    unreadable.status = PngStatus::Unreadable;
    RegularFile file;
    if (file.open(path) != FileOpenStatus::Opened) return failedWith(textureFailureReason(unreadable, limits));
    progress.setTotalBytes(file.size());

    // Decoded as it is read: the common images never hold their whole file in memory,
    // and the progress moves with the decode.
    LoadResult result;
    result.image = decodePngFile(file, limits, PngPixels::RgbWhenOpaque, reportingTo(progress));
    if (result.image.status != PngStatus::Decoded) return failedWith(textureFailureReason(result.image, limits));
    result.succeeded = true;
    return result;
}

std::string textureFailureReason(const DecodedPng& image, const PngLimits& limits) {
    std::ostringstream reason;
    switch (image.status) {
    case PngStatus::Unreadable:
        reason << "not a readable regular file of at most 1 GiB";
        break;
    case PngStatus::NotPng:
        reason << "not a PNG image";
        break;
    case PngStatus::TooLarge:
        reason << "refused, its header declares " << image.width << "x" << image.height << " pixels, more than "
               << limits.maxSide << " a side or " << limits.maxPixels << " in all";
        break;
    case PngStatus::Corrupt:
        reason << "the " << image.width << "x" << image.height << " image in it is damaged or cut short";
        if (image.damage != nullptr) reason << " (" << image.damage << ")";
        break;
    case PngStatus::Decoded:
        reason << "not a readable PNG image";
        break;
    }
    return reason.str();
}
