/*
 * Turns glTF bytes, from memory or read from disk in chunks, into a GltfScene, with failures
 * returned as a status and words. placeJson finds the JSON first, and JsonScan must accept that
 * JSON before parseModel hands the bytes to tinygltf. The parsed model then goes to SceneBuilder,
 * which copies materials and image names, walks the nodes, builds meshes as nodes name them, and
 * last decodes the images those meshes show. One ModelFiles runs through all of it, carrying the
 * folder, the remaining read budget, the observer, and any stop or refusal met on the way.
 */
#include "formats/gltf_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <utility>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "formats/file_identity.h"
#include "formats/gltf_files.h"
#include "formats/gltf_json_scan.h"
#include "formats/gltf_meshes.h"
#include "formats/gltf_tinygltf.h"

namespace {

using gltf_reader::JsonScan;
using gltf_reader::ModelFiles;

// Also sets how often a stop can take effect: readGltfFile asks the observer after each read of at
// most 4 MiB.
constexpr std::size_t kReadChunkBytes = std::size_t{4} << 20;
// 12 bytes of file header plus 8 of chunk header, so in a .glb the JSON itself starts at offset
// 20.
constexpr std::size_t kGlbHeaderBytes = 20; // the file header and the JSON chunk's

// The meshes of a model may take this many times its bytes, and this much besides: a
// mesh stored compactly (one-byte indices, normals to compute) grows several times over,
// while a hostile file can name one big accessor from a thousand primitives.
constexpr std::uint64_t kMeshBytesPerModelByte = 8;
constexpr std::uint64_t kMeshBytesBase = std::uint64_t{64} << 20;

// Put together byte by byte, so neither the machine's byte order nor the alignment of bytes
// matters: 10 02 00 00 (hex) gives 0x210, or 528. Each byte is widened to unsigned first, because
// a byte of 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t littleEndian32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// The size is tested first so that memcmp does not read past a file shorter than four bytes.
bool isBinary(const unsigned char* bytes, std::size_t size) { return size >= 4 && std::memcmp(bytes, "glTF", 4) == 0; }

// Cuts a parser's message down to one line of at most 300 bytes plus dots. Without a newline find
// gives npos and substr keeps the whole text; an empty first line gets stock words, so a failure
// is not left without a reason.
std::string firstLine(const std::string& text) {
    constexpr std::size_t kShown = 300;
    std::string line = text.substr(0, text.find('\n'));
    if (line.size() > kShown) line = line.substr(0, kShown) + "...";
    return line.empty() ? std::string("tinygltf refused it") : line;
}

// Where a file's JSON lies in it, from its first bytes (all of them for a .gltf, the
// first 20 for a .glb); or why it is refused.
struct JsonPlace {
    GltfStatus status = GltfStatus::Read;
    std::string detail;
    // Set before anything can be refused, so it holds for a refused place too; readGltfFile relies
    // on that when it decides whether to look again.
    bool binary = false;
    // Counted from the file's first byte, not from the JSON chunk's header. Use start and length
    // only when status is Read.
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};

// first holds the file's first available bytes, while file_size is the size of the whole file. The
// limits and lengths are worked out from file_size, so 20 bytes are enough to place the JSON of a
// .glb of whatever size.
JsonPlace placeJson(const unsigned char* first, std::size_t available, std::uint64_t file_size) {
    JsonPlace place;
    place.binary = isBinary(first, available);
    if (!place.binary) {
        std::size_t start = 0;
        // Skips a UTF-8 byte order mark. The loop after it tests for a zero byte on its own
        // because strchr also finds the string's terminator, and would otherwise count zero bytes
        // as blanks.
        if (available >= 3 && std::memcmp(first, "\xEF\xBB\xBF", 3) == 0) start = 3;
        while (start < available && std::strchr(" \t\r\n", first[start]) != nullptr && first[start] != 0) ++start;
        // Reached with start == available when the bytes seen were all blanks, so NotGltf from a
        // partial look is not final; readGltfFile then tries again with the whole file.
        if (start >= available || first[start] != '{') {
            place.status = GltfStatus::NotGltf;
            return place;
        }
        place.start = start;
        place.length = file_size - start;
        // The limit is held against the whole file, a byte order mark and leading blanks included.
        if (file_size > kMaxGltfJsonBytes) {
            place.status = GltfStatus::TooLarge;
            place.detail = "its JSON is " + std::to_string(file_size) + " bytes, more than the " +
                           std::to_string(kMaxGltfJsonBytes) + " the editor reads";
        }
        return place;
    }
    // Everything below reads up to byte 19. Both callers pass at least 20 bytes whenever the file
    // has them, so fewer means that the file itself ends early.
    if (available < kGlbHeaderBytes) {
        place.status = GltfStatus::Invalid;
        place.detail = "its binary header is cut short";
        return place;
    }
    // Layout read here: bytes 4 to 7 the version, 8 to 11 the file's length, 12 to 15 the JSON
    // chunk's length, 16 to 19 its type.
    const std::uint32_t version = littleEndian32(first + 4);
    const std::uint32_t length = littleEndian32(first + 8);
    place.start = kGlbHeaderBytes;
    place.length = littleEndian32(first + 12);
    if (version != 2) {
        place.status = GltfStatus::Invalid;
        place.detail = "binary glTF version " + std::to_string(version) + ", not 2";
    } else if (length != file_size) {
        place.status = GltfStatus::Invalid;
        place.detail = "its header gives its length as " + std::to_string(length) + " bytes, but it has " +
                       std::to_string(file_size);
    } else if (std::memcmp(first + 16, "JSON", 4) != 0 || place.length > length - kGlbHeaderBytes) {
        // The subtraction in this test cannot wrap: the branch before it made length equal to
        // file_size, which is at least 20 here. In a 1000-byte file the JSON may take at most 980
        // bytes.
        place.status = GltfStatus::Invalid;
        place.detail = "its first chunk is not JSON within the file";
    } else if (place.length > kMaxGltfJsonBytes) {
        place.status = GltfStatus::TooLarge;
        place.detail = "its JSON is " + std::to_string(place.length) + " bytes, more than the " +
                       std::to_string(kMaxGltfJsonBytes) + " the editor reads";
    }
    return place;
}

// Feeds the JSON part of bytes [from, to) of the file to the scan.
bool scanPart(JsonScan& scan, const JsonPlace& place, const unsigned char* bytes, std::uint64_t from,
              std::uint64_t to) {
    // bytes points to the start of the file, not of the part, since from and place.start are both
    // file offsets. The parts must come in order, without gaps or overlaps, because the scan sees
    // one continuous text. With JSON at [20, 1020), the part [0, 20) feeds nothing and the part
    // [20, 5000) feeds 1000 bytes.
    const std::uint64_t start = std::max(from, place.start);
    const std::uint64_t end = std::min(to, place.start + place.length);
    // No overlap is a success: the binary chunk after a .glb's JSON passes through here without
    // reaching the scan.
    if (start >= end) return true;
    return scan.feed(bytes + start, static_cast<std::size_t>(end - start));
}

GltfScene refusedByScan(const JsonScan& scan) { return GltfScene::failed(scan.refusalStatus(), scan.refusal()); }

// A file's bytes, in storage that nothing writes before the file is read into it (a
// vector would first write zeros over all of it).
class FileBytes {
public:
    // On failure the capacity stays 0 and the result is false. The buffer is never enlarged
    // afterwards, so pointers from data() hold until release().
    bool allocate(std::size_t capacity) {
        data_.reset(static_cast<unsigned char*>(std::malloc(capacity)));
        capacity_ = data_ ? capacity : 0;
        adviseHugePages(data_.get(), capacity_);
        return data_ != nullptr;
    }
    unsigned char* data() { return data_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // Only counts bytes already written behind the old size; it neither allocates nor checks, so
    // the caller must have stayed within capacity().
    void grow(std::size_t by) { size_ += by; }
    // Gives the memory back before the object dies. Pointers taken from data() dangle after this.
    void release() {
        data_.reset();
        size_ = capacity_ = 0;
    }

private:
    std::unique_ptr<unsigned char, FreeDeleter> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Keeps the bytes of an image in a data URI for the editor's decoders; images in buffer
// views are read from their view later, checked.
bool keepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int, const unsigned char* bytes,
                    int size, void*) {
    // Returning true tells tinygltf that the image was loaded. Nothing is copied here because
    // encodedImage takes these bytes from the buffer view itself.
    if (image->bufferView >= 0) return true;
    image->image.assign(bytes, bytes + size);
    // tinygltf's mark for an image whose bytes are still encoded rather than pixels.
    image->as_is = true;
    return true;
}

// tinygltf's reading of the JSON and the buffers.
GltfScene parseModel(const unsigned char* bytes, std::size_t size, bool binary, ModelFiles& files,
                     tinygltf::Model& model) {
    tinygltf::TinyGLTF loader;
    // Both callbacks must be set before loading: the first routes tinygltf's file access through
    // files, the second keeps it from decoding images.
    loader.SetFsCallbacks(gltf_reader::fileCallbacks(files));
    loader.SetImageLoader(&keepImageBytes, nullptr);
    std::string error;
    std::string warning;
    bool parsed = false;
    try {
        // The narrowing of size loses nothing: placeJson has matched a .glb's size to a 32-bit
        // length and held a text file to kMaxGltfJsonBytes.
        parsed = binary ? loader.LoadBinaryFromMemory(&model, &error, &warning, bytes, static_cast<unsigned int>(size),
                                                      files.folder)
                        : loader.LoadASCIIFromString(&model, &error, &warning, reinterpret_cast<const char*>(bytes),
                                                     static_cast<unsigned int>(size), files.folder);
    } catch (const std::bad_alloc&) {
        // bad_alloc must be caught before std::exception, its base class, or running out of memory
        // would be reported as an invalid file.
        return GltfScene::failed(GltfStatus::OutOfMemory);
    } catch (const std::exception& failure) {
        return GltfScene::failed(GltfStatus::Invalid, firstLine(failure.what()));
    }
    // What the file callbacks recorded is looked at before tinygltf's own result, so a stop or a
    // refused file is reported as what it was and not as a parse error, and it counts even if
    // tinygltf carried on and succeeded.
    if (files.stopped) return GltfScene::failed(GltfStatus::Stopped);
    if (!files.refusal.empty()) return GltfScene::failed(files.refusalStatus, files.refusal);
    if (!parsed) return GltfScene::failed(GltfStatus::Invalid, firstLine(error));
    return GltfScene();
}

// Brings a JSON number into [0, 1]: 1.7 gives 1, -3 gives 0, NaN or infinity gives the fallback.
// It is clamped as a double, before the narrowing, so a value too large for a float does no harm.
float unitOr(double value, float fallback) {
    if (!std::isfinite(value)) return fallback;
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

// Builds one scene from one parsed model. It holds references, so the model, files and options
// must outlive it, and build() moves the result out, so an object serves for one call.
class SceneBuilder {
public:
    SceneBuilder(const tinygltf::Model& model, ModelFiles& files, const GltfReadOptions& options)
        : model_(model), files_(files), options_(options) {
        // Bytes read and buffer sizes are added up, so data that sits in both counts twice. A 10
        // MiB .glb with a 9 MiB buffer gets 64 + 8 * 19 = 216 MiB for its meshes.
        std::uint64_t model_bytes = files.bytesRead;
        for (const tinygltf::Buffer& buffer : model.buffers) model_bytes += buffer.data.size();
        meshBytesLeft_ = kMeshBytesBase + kMeshBytesPerModelByte * model_bytes;
    }

    GltfScene build() {
        if (!model_.extensionsRequired.empty())
            return GltfScene::failed(GltfStatus::Refused, "it needs the glTF extension \"" +
                                                              model_.extensionsRequired.front() +
                                                              "\", which the editor does not read");
        // Materials and image names are filled in before the walk because later steps index into
        // them: decodeUsedImages goes from a mesh part to its material, and from there to the
        // image.
        readMaterials();
        readImageNames();
        if (!traverse() || !decodeUsedImages()) return std::move(failed_);
        scene_.status = GltfStatus::Read;
        return std::move(scene_);
    }

private:
    // Always returns false, so a step can record its failure and leave in one statement. build()
    // hands out failed_ once a step has returned false.
    bool fail(GltfStatus status, std::string detail = {}) {
        failed_ = GltfScene::failed(status, std::move(detail));
        return false;
    }

    // Reports zero new bytes, which only asks the observer whether to continue. Called before each
    // mesh is built and before each image is decoded.
    bool goOn() {
        if (files_.tell(0)) return true;
        return fail(GltfStatus::Stopped);
    }

    void readMaterials() {
        // One material is pushed for each of the model's, in the same order, so glTF material
        // numbers stay valid as indices into scene_.materials.
        for (std::size_t m = 0; m < model_.materials.size(); ++m) {
            const tinygltf::Material& gltf = model_.materials[m];
            GltfMaterial material;
            material.name = gltf.name;
            const std::vector<double>& factor = gltf.pbrMetallicRoughness.baseColorFactor;
            // A factor with another number of entries is ignored, and the material keeps the
            // colour it was constructed with.
            if (factor.size() == 4) {
                for (int c = 0; c < 4; ++c) material.baseColor[c] = unitOr(factor[static_cast<std::size_t>(c)], 1.0f);
            }
            // Any other text, including an empty one, falls to Opaque.
            material.alphaMode = gltf.alphaMode == "BLEND"  ? GltfAlphaMode::Blend
                                 : gltf.alphaMode == "MASK" ? GltfAlphaMode::Mask
                                                            : GltfAlphaMode::Opaque;
            material.alphaCutoff = unitOr(gltf.alphaCutoff, 0.5f);
            material.baseColorTexture = imageOfTexture(gltf.pbrMetallicRoughness.baseColorTexture.index, m);
            scene_.materials.push_back(std::move(material));
        }
    }

    // Follows texture to image and returns the image's index, or -1 for none. A broken link costs
    // the material its texture and adds a warning, but does not fail the model. An index returned
    // here is within model_.images, and so within scene_.images too, which decodeUsedImages
    // depends on.
    int imageOfTexture(int texture, std::size_t material) {
        if (texture < 0) return -1;
        const std::string name = "the base colour texture of material " + std::to_string(material);
        if (static_cast<std::size_t>(texture) >= model_.textures.size()) {
            scene_.warnings.push_back(name + " names no texture of the file; the material is drawn without it");
            return -1;
        }
        const int source = model_.textures[static_cast<std::size_t>(texture)].source;
        if (source < 0 || static_cast<std::size_t>(source) >= model_.images.size()) {
            scene_.warnings.push_back(name + " names no image of the file; the material is drawn without it");
            return -1;
        }
        return source;
    }

    void readImageNames() {
        for (std::size_t i = 0; i < model_.images.size(); ++i) {
            const tinygltf::Image& gltf = model_.images[i];
            GltfImage image;
            image.name = gltf.name;
            // Takes the part after the last slash: "textures/wood.png" gives "wood.png". Without a
            // slash rfind returns npos, and npos + 1 wraps to 0, which keeps the whole name. Data
            // URIs are passed over, or their content would become the name.
            if (image.name.empty() && !gltf.uri.empty() && gltf.uri.compare(0, 5, "data:") != 0)
                image.name = gltf.uri.substr(gltf.uri.rfind('/') + 1);
            if (image.name.empty()) image.name = "image " + std::to_string(i);
            // Pushed for each image, used or not, so that indices match the model's; pixels come
            // later, and only for used ones.
            scene_.images.push_back(std::move(image));
        }
    }

    // The nodes the scene shows first: the default scene's, scene 0's, or, without scenes,
    // every node no other node names as its child.
    std::vector<int> roots() const {
        // A default scene that is unset or out of range falls back to scene 0. The node numbers
        // are returned unchecked; traverse checks them.
        if (!model_.scenes.empty()) {
            int chosen = model_.defaultScene;
            if (chosen < 0 || static_cast<std::size_t>(chosen) >= model_.scenes.size()) chosen = 0;
            return model_.scenes[static_cast<std::size_t>(chosen)].nodes;
        }
        // Example: with nodes 0, 1 and 2, where 0 names 2 as its child, child becomes {false,
        // false, true} and the roots are 0 and 1. Child numbers out of range are passed over here
        // and refused when traverse reaches them.
        std::vector<bool> child(model_.nodes.size(), false);
        for (const tinygltf::Node& node : model_.nodes)
            for (const int c : node.children)
                if (c >= 0 && static_cast<std::size_t>(c) < child.size()) child[static_cast<std::size_t>(c)] = true;
        std::vector<int> found;
        for (std::size_t n = 0; n < child.size(); ++n)
            if (!child[n]) found.push_back(static_cast<int>(n));
        return found;
    }

    // A node's own transform: its matrix, or its translation, rotation and scale.
    bool localMatrix(const tinygltf::Node& node, int index, glm::dmat4& local) {
        const std::string name = "node " + std::to_string(index);
        // A matrix wins: translation, rotation and scale are not looked at when one is present.
        if (!node.matrix.empty()) {
            if (node.matrix.size() != 16) return fail(GltfStatus::Invalid, name + "'s matrix is not 16 numbers");
            local = glm::make_mat4(node.matrix.data());
            return true;
        }
        // The sizes are checked first because make_vec3 and the rotation's indexing read a fixed
        // count of numbers from the vectors.
        if ((!node.translation.empty() && node.translation.size() != 3) ||
            (!node.rotation.empty() && node.rotation.size() != 4) || (!node.scale.empty() && node.scale.size() != 3))
            return fail(GltfStatus::Invalid,
                        name + "'s translation, rotation or scale has the wrong number of numbers");
        const glm::dvec3 translation =
            node.translation.empty() ? glm::dvec3(0.0) : glm::make_vec3(node.translation.data());
        glm::dquat rotation(1.0, 0.0, 0.0, 0.0);
        if (!node.rotation.empty()) {
            // glTF stores a rotation as x, y, z, w, while this constructor takes w first.
            rotation = glm::dquat(node.rotation[3], node.rotation[0], node.rotation[1], node.rotation[2]);
            const double length = glm::length(rotation);
            // Only a unit quaternion gives a pure rotation, so 0, 0, 0, 2 becomes 0, 0, 0, 1. One
            // of zero or non-finite length cannot be normalized and counts as no rotation.
            rotation = length > 0 && std::isfinite(length) ? rotation / length : glm::dquat(1.0, 0.0, 0.0, 0.0);
        }
        const glm::dvec3 scale = node.scale.empty() ? glm::dvec3(1.0) : glm::make_vec3(node.scale.data());
        const glm::dmat4 identity(1.0);
        // Applied to a point from right to left: scale, then rotation, then translation. Another
        // order would turn or scale the translation as well.
        local = glm::translate(identity, translation) * glm::mat4_cast(rotation) * glm::scale(identity, scale);
        return true;
    }

    static bool finite(const glm::dmat4& matrix) {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                if (!std::isfinite(matrix[c][r])) return false;
        return true;
    }

    // Walks the node tree from the roots, depth first, in the file's order, without
    // recursion: a chain of a million nodes must not exhaust the stack.
    bool traverse() {
        struct Pending {
            int node;
            // Used only to say in a message who named a bad node.
            int parent; // -1 for a root
            // Each entry carries its own copy, since the parent's entry is already off the stack
            // when its children are handled.
            glm::dmat4 parentWorld;
        };
        std::vector<Pending> pending;
        const std::vector<int> root_nodes = roots();
        // Pushed in reverse because the stack gives back the last entry first. For roots 3 and 5,
        // 5 is pushed before 3, so 3 and everything below it come out before 5.
        for (auto root = root_nodes.rbegin(); root != root_nodes.rend(); ++root)
            pending.push_back(Pending{*root, -1, glm::dmat4(1.0)});
        std::vector<bool> visited(model_.nodes.size(), false);
        while (!pending.empty()) {
            // A copy, not a reference: the entry is popped at once, and pushing the children may
            // move the vector's storage.
            const Pending next = pending.back();
            pending.pop_back();
            if (next.node < 0 || static_cast<std::size_t>(next.node) >= model_.nodes.size())
                return fail(GltfStatus::Invalid,
                            (next.parent < 0 ? std::string("the scene") : "node " + std::to_string(next.parent)) +
                                " names no node " + std::to_string(next.node));
            const auto index = static_cast<std::size_t>(next.node);
            // Marking nodes as they are taken off the stack bounds the walk to one visit per node,
            // so a cycle ends in a refusal instead of an endless loop. It also catches a root that
            // is another node's child.
            if (visited[index])
                return fail(GltfStatus::Invalid, "node " + std::to_string(next.node) +
                                                     " is reached twice: its node tree has a cycle or a node "
                                                     "with two parents");
            visited[index] = true;
            const tinygltf::Node& node = model_.nodes[index];
            glm::dmat4 local(1.0);
            if (!localMatrix(node, next.node, local)) return false;
            // The parent's matrix stands on the left, so the node's own transform is applied
            // first.
            const glm::dmat4 world = next.parentWorld * local;
            // Checked on the product, which catches non-finite numbers in the file as well as
            // finite ones that overflow when multiplied down the tree.
            if (!finite(world))
                return fail(GltfStatus::Invalid, "node " + std::to_string(next.node) + "'s transform is not finite");
            if (node.mesh >= 0 && !addObject(node, next.node, world)) return false;
            for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
                pending.push_back(Pending{*child, next.node, world});
        }
        return true;
    }

    bool addObject(const tinygltf::Node& node, int index, const glm::dmat4& world) {
        if (static_cast<std::size_t>(node.mesh) >= model_.meshes.size())
            return fail(GltfStatus::Invalid, "node " + std::to_string(index) + " names no mesh of the file");
        const int mesh = meshFor(node.mesh);
        // meshFor has already recorded the reason through fail or goOn, so only false is passed on
        // here.
        if (mesh == kBroken) return false;
        if (mesh == kNoTriangles) {
            // Counted per node: three nodes that share such a mesh add three.
            ++scene_.skipped.objectsWithoutTriangles;
            return true;
        }
        GltfObject object;
        // The first name that is not empty wins: the node's, its mesh's, then one made from the
        // node's number.
        object.name = node.name;
        if (object.name.empty()) object.name = model_.meshes[static_cast<std::size_t>(node.mesh)].name;
        if (object.name.empty()) object.name = "node " + std::to_string(index);
        object.mesh = mesh;
        object.world = glm::mat4(world);
        object.transform = decomposeTransform(world);
        scene_.objects.push_back(std::move(object));
        return true;
    }

    // Both are negative so that they cannot be taken for an index into scene_.meshes. Only
    // kNoTriangles is ever stored in meshes_; kBroken ends the walk.
    static constexpr int kBroken = -2;
    static constexpr int kNoTriangles = -1;

    // The scene's mesh for glTF mesh gltf_mesh, built the first time it is named; a mesh
    // that kept no triangles is not one of the scene's.
    int meshFor(int gltf_mesh) {
        // Nodes that name the same glTF mesh share one built mesh. A mesh without triangles is
        // remembered too, so it is not built again and its skipped parts are not counted twice.
        const auto known = meshes_.find(gltf_mesh);
        if (known != meshes_.end()) return known->second;
        if (!goOn()) return kBroken;
        GltfMesh mesh;
        const gltf_reader::MeshVerdict verdict = gltf_reader::buildMesh(
            model_, gltf_mesh, options_.computeNormals, meshBytesLeft_, mesh, scene_.skipped, scene_.warnings);
        if (verdict.status != GltfStatus::Read) {
            fail(verdict.status, verdict.detail);
            return kBroken;
        }
        int index = kNoTriangles;
        if (!mesh.geometry.indices.empty()) {
            // Taken before the push, so it is the place the mesh is about to get. Meshes are
            // numbered in the order nodes first use them, which need not be the file's order.
            index = static_cast<int>(scene_.meshes.size());
            scene_.meshes.push_back(std::move(mesh));
        }
        meshes_.emplace(gltf_mesh, index);
        return index;
    }

    // The encoded bytes of image index: in a buffer view (checked), a data URI, or a file
    // beside the model. Empty with the reason in why when there are none.
    std::vector<unsigned char> encodedImage(std::size_t index, std::string& why) {
        const tinygltf::Image& image = model_.images[index];
        if (image.bufferView >= 0) {
            const auto view_index = static_cast<std::size_t>(image.bufferView);
            if (view_index >= model_.bufferViews.size()) {
                why = "it names no buffer view of the file";
                return {};
            }
            const tinygltf::BufferView& view = model_.bufferViews[view_index];
            if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model_.buffers.size()) {
                why = "its buffer view names no buffer of the file";
                return {};
            }
            const std::vector<unsigned char>& buffer = model_.buffers[static_cast<std::size_t>(view.buffer)].data;
            // Written with a subtraction because offset plus length could wrap around. With a
            // buffer of 100 bytes, offset 60 and length 50, 50 > 40 refuses it; the first half of
            // the test keeps the subtraction from going below zero.
            if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset) {
                why = "its buffer view reaches past the end of its buffer";
                return {};
            }
            const auto start = buffer.begin() + static_cast<std::ptrdiff_t>(view.byteOffset);
            return std::vector<unsigned char>(start, start + static_cast<std::ptrdiff_t>(view.byteLength));
        }
        // The bytes keepImageBytes put there during parsing.
        if (!image.image.empty()) return image.image;
        std::vector<unsigned char> bytes;
        if (image.uri.empty()) {
            why = "it has neither data nor a file";
        } else if (!gltf_reader::readModelFile(files_, gltf_reader::decodePercentEscapes(image.uri), bytes)) {
            // The word "stopped" does not reach a warning: decodeUsedImages tests files_.stopped
            // before it uses why.
            why = files_.stopped ? "stopped" : files_.refusal;
            files_.refusal.clear(); // one image's refusal is a warning, not the model's
        }
        return bytes;
    }

    bool decodeUsedImages() {
        // A set, so an image shared by several materials is decoded once. Images that no mesh
        // part's material shows keep their name but get no pixels.
        std::set<int> used;
        for (const GltfMesh& mesh : scene_.meshes)
            for (const GltfMeshPart& part : mesh.parts)
                if (part.material >= 0)
                    used.insert(scene_.materials[static_cast<std::size_t>(part.material)].baseColorTexture);
        // -1 stands for a material without a texture and must go before the loop uses the values
        // as indices.
        used.erase(-1);
        for (const int index : used) {
            if (!goOn()) return false;
            GltfImage& image = scene_.images[static_cast<std::size_t>(index)];
            std::string why;
            const std::vector<unsigned char> bytes = encodedImage(static_cast<std::size_t>(index), why);
            // Only a stop ends the build here. An image that cannot be fetched or decoded leaves a
            // warning, and the loop goes on with the next.
            if (files_.stopped) return fail(GltfStatus::Stopped);
            if (bytes.empty()) {
                scene_.warnings.push_back("image " + std::to_string(index) + " (" + image.name + "): " + why);
                continue;
            }
            image.pixels = decodeTexture(bytes.data(), bytes.size(), options_.imageLimits, options_.pixels);
            if (!image.pixels.hasPixels())
                scene_.warnings.push_back("image " + std::to_string(index) + " (" + image.name +
                                          "): " + describeTextureFailure(image.pixels, options_.imageLimits));
        }
        return true;
    }

    const tinygltf::Model& model_;
    ModelFiles& files_;
    const GltfReadOptions& options_;
    // What is left for all meshes together; buildMesh lowers it through a reference.
    std::uint64_t meshBytesLeft_ = 0;
    // From glTF mesh number to index in scene_.meshes, or kNoTriangles.
    std::map<int, int> meshes_;
    GltfScene scene_;
    GltfScene failed_;
};

// release_bytes may be empty; otherwise it runs once, after parsing has succeeded, and bytes must
// not be touched after it. Freeing them before the meshes are built keeps the file and the meshes
// from being in memory together.
GltfScene readParsed(const unsigned char* bytes, std::size_t size, bool binary, ModelFiles& files,
                     const GltfReadOptions& options, const std::function<void()>& release_bytes) {
    tinygltf::Model model;
    GltfScene parsed = parseModel(bytes, size, binary, files, model);
    if (parsed.status != GltfStatus::Read) return parsed;
    // tinygltf holds its own copy of the buffers: the file's bytes may go.
    if (release_bytes) release_bytes();
    try {
        return SceneBuilder(model, files, options).build();
    } catch (const std::bad_alloc&) {
        return GltfScene::failed(GltfStatus::OutOfMemory);
    }
}

// "a/b/m.gltf" gives "a/b", "/m.gltf" gives "/", and a bare "m.gltf" gives ".", the current
// folder; the result is then resolved.
std::string canonicalFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return resolveFile(folder).sourcePath;
}

} // namespace

GltfScene readGltf(const unsigned char* bytes, std::size_t size, const std::string& folder,
                   const GltfReadOptions& options) {
    const JsonPlace place = placeJson(bytes, size, size);
    if (place.status != GltfStatus::Read) return GltfScene::failed(place.status, place.detail);
    JsonScan scan;
    // The scan has to accept the whole JSON, finish() included, before tinygltf sees a byte of it;
    // checkImageViews comes after that, when the scan is complete.
    if (!scanPart(scan, place, bytes, 0, size) || !scan.finish()) return refusedByScan(scan);
    const std::string unsafe = scan.checkImageViews();
    if (!unsafe.empty()) return GltfScene::failed(GltfStatus::Invalid, unsafe);
    ModelFiles files;
    files.folder = folder.empty() ? std::string() : resolveFile(folder).sourcePath;
    // The bytes in memory count towards the limit for all files. When they exceed it the budget is
    // 0, since the unsigned subtraction would wrap to a huge one.
    files.budget = size > kMaxGltfReadBytes ? 0 : kMaxGltfReadBytes - size;
    files.observer = &options.observer;
    files.bytesRead = size;
    // The caller owns the bytes, so there is nothing to release.
    return readParsed(bytes, size, place.binary, files, options, std::function<void()>());
}

GltfScene readGltfFile(const std::string& path, const GltfReadOptions& options) {
    RegularFile file;
    switch (file.open(path)) {
    case FileOpenStatus::Opened:
        break;
    case FileOpenStatus::CannotOpen:
        return GltfScene::failed(GltfStatus::CannotOpen);
    case FileOpenStatus::NotRegularFile:
        return GltfScene::failed(GltfStatus::NotRegularFile);
    }
    return readGltfFile(file, path, options);
}

GltfScene readGltfFile(RegularFile& file, const std::string& path, const GltfReadOptions& options) {
    // Tested before anything is allocated; the cast of the size and the budget subtraction at the
    // end both rest on it.
    if (file.size() > kMaxGltfReadBytes)
        return GltfScene::failed(GltfStatus::TooLarge, "it is " + std::to_string(file.size()) +
                                                           " bytes, more than the " +
                                                           std::to_string(kMaxGltfReadBytes) + " the editor reads");
    ModelFiles files;
    files.folder = canonicalFolderOf(path);
    files.budget = kMaxGltfReadBytes;
    files.observer = &options.observer;

    // The first bytes tell binary from text, and where the JSON is.
    unsigned char first[kGlbHeaderBytes];
    const auto first_size = static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kGlbHeaderBytes));
    std::size_t got = 0;
    // readSome may return fewer bytes than asked for, hence the loop. Zero means the end or a
    // failure, which readFailed() tells apart afterwards.
    while (got < first_size) {
        const std::size_t more = file.readSome(reinterpret_cast<char*>(first + got), first_size - got);
        if (more == 0) break;
        got += more;
    }
    if (file.readFailed()) return GltfScene::failed(GltfStatus::ReadFailed);
    JsonPlace place = placeJson(first, got, file.size());
    // A text file's first bytes may all be blanks: look at it whole.
    const bool look_again = !place.binary && place.status == GltfStatus::NotGltf && got == kGlbHeaderBytes;
    if (place.status != GltfStatus::Read && !look_again) return GltfScene::failed(place.status, place.detail);
    if (!files.tell(got)) return GltfScene::failed(GltfStatus::Stopped);

    FileBytes bytes;
    // The extra byte lets the loop notice growth. For a 100-byte file the capacity is 101: after
    // 100 bytes one more is asked for, and getting none means the end, while getting it fills the
    // buffer and makes want 0 the next time round.
    if (!bytes.allocate(static_cast<std::size_t>(file.size()) + 1)) return GltfScene::failed(GltfStatus::OutOfMemory);
    // The file's read position is already past these bytes, so they are copied rather than read
    // again.
    std::memcpy(bytes.data(), first, got);
    bytes.grow(got);
    JsonScan scan;
    // Scanned while reading, so a file with JSON the scan refuses is given up early. When looking
    // again, place is not valid yet and the scan waits until all bytes are there.
    if (!look_again && !scanPart(scan, place, bytes.data(), 0, got)) return refusedByScan(scan);
    for (;;) {
        const std::size_t filled = bytes.size();
        // Up to the size the file had when opened, and a byte more to see it did not grow.
        const std::size_t want = std::min<std::size_t>(kReadChunkBytes, bytes.capacity() - filled);
        if (want == 0) return GltfScene::failed(GltfStatus::TooLarge, "it grew while it was read");
        const std::size_t more = file.readSome(reinterpret_cast<char*>(bytes.data() + filled), want);
        if (more == 0) break;
        bytes.grow(more);
        if (!files.tell(more)) return GltfScene::failed(GltfStatus::Stopped);
        if (!look_again && !scanPart(scan, place, bytes.data(), filled, filled + more)) return refusedByScan(scan);
    }
    if (file.readFailed()) return GltfScene::failed(GltfStatus::ReadFailed);
    // Only a file that came out shorter gets here, as growth is caught in the loop. place was
    // worked out from the size at opening, so the two must agree.
    if (bytes.size() != file.size()) return GltfScene::failed(GltfStatus::ReadFailed, "it changed while it was read");
    if (look_again) {
        place = placeJson(bytes.data(), bytes.size(), bytes.size());
        if (place.status != GltfStatus::Read) return GltfScene::failed(place.status, place.detail);
        if (!scanPart(scan, place, bytes.data(), 0, bytes.size())) return refusedByScan(scan);
    }
    if (!scan.finish()) return refusedByScan(scan);
    const std::string unsafe = scan.checkImageViews();
    if (!unsafe.empty()) return GltfScene::failed(GltfStatus::Invalid, unsafe);
    // Cannot wrap: the size equals file.size(), which was held to kMaxGltfReadBytes at the start.
    // What remains is for the files the model names.
    files.budget -= bytes.size();
    // Capturing bytes by reference is enough, as the function runs inside readParsed while bytes
    // is still alive.
    return readParsed(bytes.data(), bytes.size(), place.binary, files, options, [&bytes] { bytes.release(); });
}
