// What must hold for any glTF bytes, text or binary.

#include <cmath>
#include <sstream>

#include "formats/gltf_reader.h"
#include "fuzz_checks.h"

namespace {

// Small enough that the fuzzer explores rather than decodes.
const ImageLimits kFuzzImageLimits{256, std::uint64_t{1} << 16};

// tinygltf's JSON tree and records take a few hundred bytes a byte of JSON at most; the
// meshes what the reader allows them (a few times the file and 64 MiB besides), the
// normals' work a few times that.
constexpr std::int64_t kGltfHeapPerByte = 1024;
// The part of the allowance that does not depend on the input: a 1000-byte file may peak at 320
// MiB plus 1,024,000 bytes before it counts as broken.
constexpr std::int64_t kGltfHeapBase = std::int64_t{320} << 20;

std::string describe(const std::string& what, std::size_t detail) {
    std::ostringstream text;
    text << what << " (" << detail << ")";
    return text.str();
}

// True for an empty array, so a mesh without normals or texture coordinates passes.
bool allFinite(const std::vector<float>& values) {
    for (const float value : values)
        if (!std::isfinite(value)) return false;
    return true;
}

// NaN fails both comparisons, so a colour that is not a number is reported as outside the range
// too.
bool unit(float value) { return value >= 0.0f && value <= 1.0f; }

// Returns the first rule the mesh breaks, or an empty string; the scene is needed only for its
// material count.
std::string meshInvariants(const GltfScene& scene, const GltfMesh& mesh) {
    const ObjGeometry& geometry = mesh.geometry;
    const std::size_t vertices = geometry.vertexCount();
    if (geometry.positions.size() % 3 != 0 || geometry.indices.size() % 3 != 0)
        return "positions or indices not in threes";
    // Empty means the mesh has none, which is allowed. Otherwise 4 vertices need exactly 12 normal
    // floats and 8 texture coordinate floats.
    if (!geometry.normals.empty() && geometry.normals.size() != 3 * vertices) return "normals not one per vertex";
    if (!geometry.texcoords.empty() && geometry.texcoords.size() != 2 * vertices)
        return "texture coordinates not one per vertex";
    // Indices are unsigned, so the upper bound is enough; in a mesh without vertices, any index at
    // all fails.
    for (const std::uint32_t index : geometry.indices)
        if (index >= vertices) return "an index past the vertices";
    if (!allFinite(geometry.positions) || !allFinite(geometry.normals) || !allFinite(geometry.texcoords))
        return "a value that is not finite";
    if (geometry.faces.read != geometry.indices.size() / 3) return "triangles miscounted";
    // The index at which the next part has to start. Parts of 6 and 3 indices must start at 0 and
    // 6, and leave this at 9.
    std::uint64_t covered = 0;
    for (const GltfMeshPart& part : mesh.parts) {
        // Demanding equality rules out gaps and overlaps alike, and whole threes keep a triangle
        // from being split between two parts.
        if (part.firstIndex != covered || part.indexCount == 0 || part.indexCount % 3 != 0)
            return "parts that do not run through the indices in order";
        covered += part.indexCount;
        // -1 stands for no material. The sign is tested before the cast, which would turn -1 into
        // a huge index.
        if (part.material < -1 ||
            (part.material >= 0 && static_cast<std::size_t>(part.material) >= scene.materials.size()))
            return "a part naming no material";
    }
    // Catches indices left over after the last part, and a mesh that has indices but no parts.
    if (covered != geometry.indices.size()) return "parts that do not cover the indices";
    return std::string();
}

// The world matrix the editor's transform draws, against the file's, where the
// transform can hold it (no shear) and the numbers are small enough to compare.
std::string transformInvariants(const GltfObject& object) {
    const EditorTransform& transform = object.transform;
    // The largest absolute entry of the world matrix, which sets the scale of the tolerance below.
    float largest = 0.0f;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            if (!std::isfinite(object.world[c][r])) return "a world matrix that is not finite";
            largest = std::max(largest, std::abs(object.world[c][r]));
        }
    // Comes before the early return, so sheared and very large or small transforms must be finite
    // as well.
    for (const glm::vec3& v : {transform.translation, transform.rotationDegrees, transform.scale})
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return "a transform that is not finite";
    if (transform.sheared || largest > 1e4f || largest < 1e-3f) return std::string();
    // Composed in doubles and rounded to float only at the end, which keeps rounding along the way
    // out of the comparison.
    const glm::mat4 drawn(composeTransform(glm::dvec3(transform.translation), glm::dvec3(transform.rotationDegrees),
                                           glm::dvec3(transform.scale)));
    // The tolerance is relative: with a largest entry of 200, each entry may be off by 0.2.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::abs(drawn[c][r] - object.world[c][r]) > 1e-3f * largest)
                return "a transform that does not draw its world matrix";
    return std::string();
}

std::string sceneInvariants(const GltfScene& scene) {
    // A refusal must come with no objects or meshes and with a reason; the remaining checks apply
    // only to a file that was read.
    if (scene.status != GltfStatus::Read) {
        if (!scene.objects.empty() || !scene.meshes.empty()) return "a refused file with objects";
        if (describeGltfFailure(scene).empty()) return "refused without a reason";
        // The input is a buffer, so a status about opening or reading a file cannot be right here.
        // The number reported is the status value.
        if (scene.status == GltfStatus::Stopped || scene.status == GltfStatus::CannotOpen ||
            scene.status == GltfStatus::NotRegularFile || scene.status == GltfStatus::ReadFailed)
            return describe("bytes in memory failing as a file", static_cast<std::size_t>(scene.status));
        return std::string();
    }
    for (const GltfMesh& mesh : scene.meshes) {
        // Checked ahead of the objects, which refer to these meshes by index.
        std::string broken = meshInvariants(scene, mesh);
        if (!broken.empty()) return broken;
        if (mesh.geometry.indices.empty()) return "a mesh without triangles kept";
    }
    for (const GltfObject& object : scene.objects) {
        if (object.mesh < 0 || static_cast<std::size_t>(object.mesh) >= scene.meshes.size())
            return "an object naming no mesh";
        if (object.name.empty()) return "an object without a name";
        std::string broken = transformInvariants(object);
        if (!broken.empty()) return broken;
    }
    for (const GltfMaterial& material : scene.materials) {
        const glm::vec4& c = material.baseColor;
        if (!unit(c.r) || !unit(c.g) || !unit(c.b) || !unit(c.a)) return "a base colour outside 0..1";
        // As with a part's material, -1 means none and any other value must be an index into the
        // images.
        if (material.baseColorTexture < -1 ||
            (material.baseColorTexture >= 0 &&
             static_cast<std::size_t>(material.baseColorTexture) >= scene.images.size()))
            return "a material naming no image";
    }
    for (const GltfImage& image : scene.images) {
        const DecodedTexture& pixels = image.pixels;
        // An image without pixels passes. With pixels, a side of 256 is accepted and 257 is not.
        if (pixels.hasPixels() && (pixels.width > kFuzzImageLimits.maxSide || pixels.height > kFuzzImageLimits.maxSide))
            return "an image beyond the limits";
    }
    return std::string();
}

} // namespace

// Reads the same bytes twice, with and without computed normals, holds both results to the scene
// rules and compares their outcomes.
std::string checkGltfBytes(const std::uint8_t* data, std::size_t size) {
    GltfReadOptions options;
    options.imageLimits = kFuzzImageLimits;
    std::int64_t peak = 0;
    // The peak is written through the reference while the lambda runs; only this first read is
    // measured.
    const GltfScene scene = withHeapPeak([&] { return readGltf(data, size, "", options); }, peak);
    // The peak counts only in builds where the heap is watched.
    if (heapIsWatched() && peak > kGltfHeapBase + kGltfHeapPerByte * static_cast<std::int64_t>(size))
        return describe("reading took heap bytes", static_cast<std::size_t>(peak));
    std::string broken = sceneInvariants(scene);
    if (!broken.empty()) return broken;
    // Without computed normals, the same triangles.
    options.computeNormals = false;
    const GltfScene plain = readGltf(data, size, "", options);
    // Two refusals with the same status agree as well.
    if (plain.status != scene.status || plain.objects.size() != scene.objects.size())
        return "computing normals changes the outcome";
    // Compares triangle counts mesh by mesh, not the vertices themselves.
    for (std::size_t m = 0; m < plain.meshes.size(); ++m)
        if (plain.meshes[m].geometry.faces.read != scene.meshes[m].geometry.faces.read)
            return "computing normals changes the triangles";
    return sceneInvariants(plain);
}
