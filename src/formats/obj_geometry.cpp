/*
 * Words the outcome of an OBJ parse for the user, from its status and face counts alone. A status
 * other than Parsed returns its own phrase at once; Parsed leaves the switch and takes its reason
 * from the skipped-face summary, whose being empty also decides whether a colon and a reason
 * follow.
 */
#include "formats/obj_geometry.h"

namespace {

std::string countOf(std::size_t count, const char* what) { return std::to_string(count) + " " + what; }

} // namespace

std::string describeSkippedFaces(const ObjGeometry& geometry) {
    const ObjFaceCounts& faces = geometry.faces;
    if (faces.skipped() == 0) return std::string();
    std::string why;
    // Reasons with a zero count leave no trace. With 10 faces read, 3 of them two-cornered and 1
    // at a NaN position, the result is "4 of 10 faces skipped (3 with fewer than three corners, 1
    // at an infinite or undefined position)".
    auto add = [&why](std::size_t count, const char* what) {
        if (count == 0) return;
        if (!why.empty()) why += ", ";
        why += countOf(count, what);
    };
    add(faces.tooFewCorners, "with fewer than three corners");
    add(faces.missingPosition, "naming a vertex the file does not declare before them");
    add(faces.nonFinitePosition, "at an infinite or undefined position");
    add(faces.tooManyVertices, "past the 4-billion-vertex limit");
    return std::to_string(faces.skipped()) + " of " + std::to_string(faces.read) + " faces skipped (" + why + ")";
}

std::string describeEmptyObj(const ObjGeometry& geometry) {
    switch (geometry.status) {
    case ObjStatus::Parsed:
        break;
    case ObjStatus::CannotOpen:
        return "it cannot be opened";
    case ObjStatus::NotRegularFile:
        return "not a regular file";
    case ObjStatus::LineTooLong:
        return "refused, it has a line longer than 2 MiB";
    case ObjStatus::Utf16Text:
        return "refused, it is UTF-16 text (it starts with a UTF-16 byte-order mark); save it as UTF-8 or ASCII";
    case ObjStatus::Utf32Text:
        return "refused, it is UTF-32 text (it starts with a UTF-32 byte-order mark); save it as UTF-8 or ASCII";
    case ObjStatus::OutOfMemory:
        return "not enough memory to read it";
    }
    const std::string skipped = describeSkippedFaces(geometry);
    return skipped.empty() ? "no drawable triangles in it" : "no drawable triangles in it: " + skipped;
}
