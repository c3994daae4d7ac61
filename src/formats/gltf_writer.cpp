/*
 * Builds a binary glTF file in memory as a list of byte ranges rather than one block. The writer
 * goes through the objects, and each pulls in its mesh, materials and textures on first use; these
 * append entries to JSON arrays and pieces to the binary chunk, and refer to each other by array
 * position. The JSON text is made last, once the offsets and the chunk's size are known. A failure
 * returns false up the calls and leaves its status and detail in the result. Vertices and
 * ready-encoded images are not copied, so the scene's data must outlive the result's pieces.
 */
#include "formats/gltf_writer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

#include <lodepng.h>
#include <nlohmann/json.hpp>

#include "formats/gltf_transform.h"
#include "formats/texture_file.h"

namespace {

using Json = nlohmann::json;

// OpenGL's enum values, which glTF stores as plain numbers.
constexpr int kUnsignedInt = 5125;
constexpr int kFloat = 5126;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kNearest = 9728;
constexpr int kRepeat = 10497;

// The pieces of the binary chunk in order, each starting on a multiple of 4 bytes.
class BinaryChunk {
public:
    // Where the piece starts.
    std::uint64_t add(const void* data, std::size_t size) {
        // Only the pointer is kept, so the data must stay in place until the pieces have been
        // used. The size is rounded up after each piece: one of 10 bytes starts at 0 and moves
        // size_ to 12, where the next one starts.
        const std::uint64_t at = size_;
        pieces_.push_back({static_cast<const unsigned char*>(data), size});
        size_ += size;
        size_ = (size_ + 3) & ~std::uint64_t{3};
        return at;
    }
    // Includes the padding after the last piece, so it is the chunk's length as appendTo lays it
    // out.
    std::uint64_t size() const { return size_; }

    // Adds the chunk's pieces to file, zeros between them where one does not end on a
    // multiple of 4.
    void appendTo(std::vector<std::string_view>& file) const {
        // Static because the views put in file outlive this call. Three zeros are enough: a piece
        // of 10 bytes needs 2, one of 9 needs 3.
        static const char kZeros[3] = {};
        for (const Piece& piece : pieces_) {
            file.emplace_back(reinterpret_cast<const char*>(piece.data), piece.size);
            if (piece.size % 4 != 0) file.emplace_back(kZeros, 4 - piece.size % 4);
        }
    }

private:
    struct Piece {
        const unsigned char* data;
        std::size_t size;
    };
    std::vector<Piece> pieces_;
    std::uint64_t size_ = 0;
};

// Ordered field by field for use in a map. The floats must not be NaN, which would break the
// ordering; material() refuses such colours before it makes a key.
struct MaterialKey {
    float r, g, b, a;
    int texture;
    bool operator<(const MaterialKey& other) const {
        return std::tie(r, g, b, a, texture) < std::tie(other.r, other.g, other.b, other.a, other.texture);
    }
};

// A mesh's runs of indices and their materials: objects that share both share a glTF mesh.
using MeshKey = std::pair<int, std::vector<std::tuple<std::uint32_t, std::uint32_t, int>>>;

// The accessors of a mesh's vertices and its index buffer view, once written.
struct WrittenGeometry {
    // Kept apart from the indices below, where -1 after writing means that the mesh has no such
    // attribute.
    bool written = false;
    int positions = -1;
    int normals = -1;
    int texcoords = -1;
    int indexView = -1;
};

// Lowest byte first, so 280 (0x118) becomes 18 01 00 00. Bits above the 32nd are dropped; assemble
// checks the file's total before it passes any length here.
void appendLittleEndian32(std::vector<char>& out, std::uint64_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A chunk's or the file's four-letter name.
void appendTag(std::vector<char>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

// Whether every value is finite: an exponent of all ones is an infinity or a NaN. Without
// a branch a value, so that the compiler vectorizes it: exports check every vertex.
bool allFinite(const std::vector<float>& values) {
    std::uint32_t not_finite = 0;
    for (const float value : values) {
        // Copying the bytes is the defined way to see a float's bits. 1.0 is 0x3f800000 and does
        // not match the mask, while infinity (0x7f800000) and a NaN such as 0x7fc00000 do.
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        not_finite |= static_cast<std::uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
    }
    return not_finite == 0;
}

// Gives 0 for no indices, the same as for indices that are all 0, so checkMesh refuses an empty
// list first.
std::uint32_t largestOf(const std::vector<std::uint32_t>& indices) {
    std::uint32_t largest = 0;
    for (const std::uint32_t index : indices) largest = index > largest ? index : largest;
    return largest;
}

bool finite(const glm::vec4& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

Json vector3(const glm::vec3& v) { return Json::array({v.x, v.y, v.z}); }

// Good for one write() only, since that moves the arrays and the result out. Entries are named by
// their position in the arrays, so the arrays may only grow at the end: removing or reordering an
// entry would redirect the references already written.
class GlbWriter {
public:
    // Both tables are indexed like the scene's own lists and keep their size from here on; -1
    // marks a texture not yet written.
    explicit GlbWriter(const GltfExportScene& scene)
        : scene_(scene), geometries_(scene.meshes.size()), textures_(scene.textures.size(), -1) {}

    GltfWriteResult write() {
        Json nodes = Json::array();
        for (std::size_t o = 0; o < scene_.objects.size(); ++o) {
            Json node;
            // The first object that fails ends the export. The result then has no pieces, as
            // assemble alone adds them.
            if (!writeObject(scene_.objects[o], o, node)) return std::move(result_);
            nodes.push_back(std::move(node));
        }
        Json root;
        root["asset"] = {{"version", "2.0"}, {"generator", "scene editor"}};
        Json scene = Json::object();
        // glTF allows no empty arrays here, so a scene without objects gets no "nodes" at all.
        // Node n is object n, and each is a root.
        if (!nodes.empty()) {
            Json indices = Json::array();
            for (std::size_t n = 0; n < nodes.size(); ++n) indices.push_back(n);
            scene["nodes"] = std::move(indices);
        }
        root["scene"] = 0;
        root["scenes"] = Json::array({std::move(scene)});
        putIfAny(root, "nodes", std::move(nodes));
        putIfAny(root, "meshes", std::move(meshes_));
        putIfAny(root, "materials", std::move(materials_));
        putIfAny(root, "textures", std::move(texturesJson_));
        putIfAny(root, "images", std::move(images_));
        // Every texture names sampler 0, so the one sampler is needed as soon as there is a
        // texture.
        if (root.contains("textures"))
            root["samplers"] = Json::array(
                {{{"magFilter", kNearest}, {"minFilter", kNearest}, {"wrapS", kRepeat}, {"wrapT", kRepeat}}});
        putIfAny(root, "accessors", std::move(accessors_));
        putIfAny(root, "bufferViews", std::move(bufferViews_));
        // A buffer without a uri stands for the file's binary chunk. With no binary data both the
        // buffer and the chunk are left out.
        if (binary_.size() > 0) root["buffers"] = Json::array({{{"byteLength", binary_.size()}}});
        // Names may hold bytes that are not UTF-8. The replace handler puts a replacement
        // character there, where the default handler would throw.
        assemble(root.dump(-1, ' ', false, Json::error_handler_t::replace));
        return std::move(result_);
    }

private:
    // Returns false so that a check can record its failure and return in one statement.
    bool fail(GltfWriteStatus status, std::string detail) {
        result_.status = status;
        result_.detail = std::move(detail);
        return false;
    }

    // Leaves the key out for an empty array, which glTF does not allow at the top level.
    static void putIfAny(Json& root, const char* name, Json array) {
        if (!array.empty()) root[name] = std::move(array);
    }

    // Returns the view's index. The offset comes from the binary chunk, which starts each piece on
    // a multiple of 4 as float and 32-bit index accessors require.
    int addView(const void* data, std::size_t size, int target) {
        const std::uint64_t offset = binary_.add(data, size);
        bufferViews_.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}, {"target", target}});
        return static_cast<int>(bufferViews_.size()) - 1;
    }

    int addAccessor(int view, std::uint64_t offset, std::size_t count, int component, const char* type) {
        Json accessor = {{"bufferView", view}, {"componentType", component}, {"count", count}, {"type", type}};
        // A missing byteOffset means 0 in glTF.
        if (offset != 0) accessor["byteOffset"] = offset;
        accessors_.push_back(std::move(accessor));
        return static_cast<int>(accessors_.size()) - 1;
    }

    // The order of the checks matters: the pointer is tested before it is used, and empty lists
    // are refused before largestOf, whose 0 would otherwise look like a real index.
    bool checkMesh(const GltfExportMesh& mesh, std::size_t index) {
        const std::string name = "mesh " + std::to_string(index) + (mesh.name.empty() ? "" : " (" + mesh.name + ")");
        const ObjGeometry* geometry = mesh.geometry;
        if (geometry == nullptr) return fail(GltfWriteStatus::BadMesh, name + " has no geometry");
        const std::size_t vertices = geometry->vertexCount();
        if (geometry->positions.size() % 3 != 0 || geometry->indices.size() % 3 != 0 || vertices == 0 ||
            geometry->indices.empty())
            return fail(GltfWriteStatus::BadMesh, name + " has no whole triangles");
        // With at most 4294967295 vertices and each index below that count, the largest index is
        // 4294967294. The value above it, which glTF reserves for primitive restart, cannot occur.
        if (vertices > std::numeric_limits<std::uint32_t>::max())
            return fail(GltfWriteStatus::BadMesh, name + " has more vertices than 32-bit indices number");
        if (largestOf(geometry->indices) >= vertices)
            return fail(GltfWriteStatus::BadMesh, name + " has an index past its vertices");
        // JSON has no way to write an infinity or a NaN, and the position bounds go into the JSON.
        // Normals and texture coordinates are checked even where writeGeometry then leaves them
        // out for their count.
        if (!allFinite(geometry->positions) || !allFinite(geometry->normals) || !allFinite(geometry->texcoords))
            return fail(GltfWriteStatus::BadMesh, name + " has a value that is not finite");
        return true;
    }

    // The vertices and indices of export mesh index, written the first time an object
    // uses it.
    bool writeGeometry(std::size_t index) {
        // The reference holds because geometries_ is never resized. A mesh used by several objects
        // is checked and stored once; the flag is set only at the end, after everything has been
        // added.
        WrittenGeometry& written = geometries_[index];
        if (written.written) return true;
        const GltfExportMesh& mesh = scene_.meshes[index];
        if (!checkMesh(mesh, index)) return false;
        const ObjGeometry& geometry = *mesh.geometry;
        const std::size_t vertices = geometry.vertexCount();
        // The bounds glTF requires of positions; the values are finite, checked above.
        float low[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::max()};
        // lowest() is the most negative float, where min() would be the smallest positive one. The
        // first vertex replaces both starting values: x values of -2, 5 and 1 end as low -2 and
        // high 5.
        float high[3] = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                         std::numeric_limits<float>::lowest()};
        const float* p = geometry.positions.data();
        for (std::size_t v = 0; v < vertices; ++v, p += 3) {
            for (int c = 0; c < 3; ++c) {
                low[c] = p[c] < low[c] ? p[c] : low[c];
                high[c] = p[c] > high[c] ? p[c] : high[c];
            }
        }
        const int position_view =
            addView(geometry.positions.data(), geometry.positions.size() * sizeof(float), kArrayBuffer);
        written.positions = addAccessor(position_view, 0, vertices, kFloat, "VEC3");
        // back() is the positions' accessor only until another one is added, so the bounds are set
        // before the normals.
        accessors_.back()["min"] = Json::array({low[0], low[1], low[2]});
        accessors_.back()["max"] = Json::array({high[0], high[1], high[2]});
        // Normals are written only when there is one for each vertex, 12 floats for 4 vertices;
        // with another count they are left out and the mesh is still written. Texture coordinates
        // follow the same rule with two floats each.
        if (geometry.normals.size() == 3 * vertices) {
            const int view = addView(geometry.normals.data(), geometry.normals.size() * sizeof(float), kArrayBuffer);
            written.normals = addAccessor(view, 0, vertices, kFloat, "VEC3");
        }
        if (geometry.texcoords.size() == 2 * vertices) {
            const int view =
                addView(geometry.texcoords.data(), geometry.texcoords.size() * sizeof(float), kArrayBuffer);
            written.texcoords = addAccessor(view, 0, vertices, kFloat, "VEC2");
        }
        // One view holds the whole index list; meshOf makes an accessor into it for each run.
        written.indexView =
            addView(geometry.indices.data(), geometry.indices.size() * sizeof(std::uint32_t), kElementArrayBuffer);
        written.written = true;
        return true;
    }

    // The glTF texture of export texture index, written the first time a material uses it.
    bool writeTexture(int index, int& texture) {
        // The caller has checked that index lies within the scene's textures.
        if (textures_[static_cast<std::size_t>(index)] >= 0) {
            texture = textures_[static_cast<std::size_t>(index)];
            return true;
        }
        const GltfExportTexture& source = scene_.textures[static_cast<std::size_t>(index)];
        const std::string name =
            "texture " + std::to_string(index) + (source.name.empty() ? "" : " (" + source.name + ")");
        const unsigned char* bytes = nullptr;
        std::size_t size = 0;
        // Bytes that are already encoded win over pixels and go into the file unchanged; pixels
        // are encoded to PNG only when there are no bytes.
        if (source.encoded != nullptr) {
            bytes = source.encoded->data();
            size = source.encoded->size();
        } else if (source.pixels != nullptr) {
            if (!encodePng(*source.pixels, name)) return false;
            bytes = encodedPngs_.back().data();
            size = encodedPngs_.back().size();
        } else {
            return fail(GltfWriteStatus::BadTexture, name + " has neither bytes nor pixels");
        }
        // The MIME type follows from the bytes themselves, whichever way they came.
        const ImageFileFormat format = textureFormatOf(bytes, size);
        if (format == ImageFileFormat::Unknown) return fail(GltfWriteStatus::BadTexture, name + " is no PNG or JPEG");
        const int view = addView(bytes, size, 0);
        // A target is only for vertex and index data, so the placeholder 0 given to addView is
        // taken out again.
        bufferViews_.back().erase("target");
        Json image = {{"bufferView", view}, {"mimeType", format == ImageFileFormat::Png ? "image/png" : "image/jpeg"}};
        if (!source.name.empty()) image["name"] = source.name;
        images_.push_back(std::move(image));
        // The image was pushed just above, so it is the last one.
        texturesJson_.push_back({{"source", images_.size() - 1}, {"sampler", 0}});
        texture = static_cast<int>(texturesJson_.size()) - 1;
        textures_[static_cast<std::size_t>(index)] = texture;
        return true;
    }

    // Appends the PNG to encodedPngs_, where writeTexture picks it up with back().
    bool encodePng(const DecodedImage& pixels, const std::string& name) {
        if (!pixels.hasPixels() || pixels.width == 0 || pixels.height == 0 ||
            (pixels.channels != 3 && pixels.channels != 4))
            return fail(GltfWriteStatus::BadTexture, name + " has no pixels");
        unsigned char* png = nullptr;
        std::size_t size = 0;
        const unsigned error = lodepng_encode_memory(&png, &size, pixels.rgba.get(), pixels.width, pixels.height,
                                                     pixels.channels == 3 ? LCT_RGB : LCT_RGBA, 8);
        if (error != 0) {
            // lodepng allocates the output with malloc, so it is released with free on both paths.
            std::free(png);
            return fail(GltfWriteStatus::EncodingFailed, name + ": " + lodepng_error_text(error));
        }
        // The binary chunk keeps a pointer to these bytes. When encodedPngs_ grows, the inner
        // vectors are moved and keep their buffers, so the pointer stays valid.
        encodedPngs_.emplace_back(png, png + size);
        std::free(png);
        return true;
    }

    // The glTF material of a colour and texture, shared by all that have both the same.
    bool material(const glm::vec4& color, int texture_index, const std::string& owner, int& material) {
        // Must come before the clamp and the key: clamping does not reliably remove a NaN, and a
        // NaN would upset the map's order.
        if (!finite(color)) return fail(GltfWriteStatus::BadMesh, owner + " has a colour that is not finite");
        const glm::vec4 clamped = glm::clamp(color, glm::vec4(0.0f), glm::vec4(1.0f));
        if (texture_index >= 0 && static_cast<std::size_t>(texture_index) >= scene_.textures.size())
            return fail(GltfWriteStatus::BadReference, owner + " names no texture of the scene");
        // Made from the clamped colour, so a red of 1.5 and one of 1.0 share a material when the
        // rest is equal. A negative texture index means no texture.
        const MaterialKey key{clamped.r, clamped.g, clamped.b, clamped.a, texture_index};
        const auto known = materialIndex_.find(key);
        if (known != materialIndex_.end()) {
            material = known->second;
            return true;
        }
        // glTF takes a missing metallicFactor as 1, fully metal, so 0 has to be written out.
        Json pbr = {{"baseColorFactor", Json::array({clamped.r, clamped.g, clamped.b, clamped.a})},
                    {"metallicFactor", 0.0},
                    {"roughnessFactor", 1.0}};
        if (texture_index >= 0) {
            int texture = -1;
            if (!writeTexture(texture_index, texture)) return false;
            pbr["baseColorTexture"] = {{"index", texture}};
        }
        Json written = {{"pbrMetallicRoughness", std::move(pbr)}};
        // Without an alphaMode glTF draws the material opaque, which fits an alpha of 1; an alpha
        // of 0.5 needs blending.
        if (clamped.a < 1.0f) written["alphaMode"] = "BLEND";
        materials_.push_back(std::move(written));
        material = static_cast<int>(materials_.size()) - 1;
        materialIndex_.emplace(key, material);
        return true;
    }

    // The glTF mesh of an object: its geometry's accessors, a primitive per part.
    bool meshOf(const GltfExportObject& object, const std::string& owner, int& mesh) {
        const auto index = static_cast<std::size_t>(object.mesh);
        // Comes first because it also checks the geometry pointer that the next line follows.
        if (!writeGeometry(index)) return false;
        const ObjGeometry& geometry = *scene_.meshes[index].geometry;
        MeshKey key{object.mesh, {}};
        // An object without parts is drawn whole in its own colour and texture. It gets the same
        // key as one whose single part covers all indices with an equal material, so the two share
        // a glTF mesh.
        if (object.parts.empty()) {
            int whole = -1;
            if (!material(object.color, object.texture, owner, whole)) return false;
            key.second.emplace_back(0, static_cast<std::uint32_t>(geometry.indices.size()), whole);
        }
        for (const GltfExportPart& part : object.parts) {
            // Compared by subtraction so that the sum cannot wrap around. Of 12 indices, a part
            // from 6 may have 6 but not 9; one that starts at 12 fails too, since its count is not
            // 0.
            if (part.firstIndex % 3 != 0 || part.indexCount % 3 != 0 || part.indexCount == 0 ||
                part.firstIndex > geometry.indices.size() ||
                part.indexCount > geometry.indices.size() - part.firstIndex)
                return fail(GltfWriteStatus::BadMesh, owner + " has a part that is not whole triangles of its mesh");
            int material_index = -1;
            if (!material(part.color, part.texture, owner, material_index)) return false;
            key.second.emplace_back(part.firstIndex, part.indexCount, material_index);
        }
        // The materials had to be written first, as their indices are part of the key. Objects
        // with the same geometry but different materials get separate glTF meshes that still share
        // the vertex accessors.
        const auto known = meshIndex_.find(key);
        if (known != meshIndex_.end()) {
            mesh = known->second;
            return true;
        }
        const WrittenGeometry& written = geometries_[index];
        Json attributes = {{"POSITION", written.positions}};
        if (written.normals >= 0) attributes["NORMAL"] = written.normals;
        if (written.texcoords >= 0) attributes["TEXCOORD_0"] = written.texcoords;
        Json primitives = Json::array();
        for (const auto& [first, count, material_index] : key.second) {
            // The offset is in bytes: a run from index 6 starts at byte 24. It is worked out in 64
            // bits because firstIndex * 4 may not fit in 32. Mode 4 below is a triangle list.
            const int indices = addAccessor(written.indexView, std::uint64_t{first} * 4, count, kUnsignedInt, "SCALAR");
            primitives.push_back(
                {{"attributes", attributes}, {"indices", indices}, {"material", material_index}, {"mode", 4}});
        }
        Json written_mesh = {{"primitives", std::move(primitives)}};
        if (!scene_.meshes[index].name.empty()) written_mesh["name"] = scene_.meshes[index].name;
        meshes_.push_back(std::move(written_mesh));
        mesh = static_cast<int>(meshes_.size()) - 1;
        meshIndex_.emplace(std::move(key), mesh);
        return true;
    }

    // Checks the object's own values before its mesh is written, and fills node only once nothing
    // more can fail.
    bool writeObject(const GltfExportObject& object, std::size_t index, Json& node) {
        const std::string owner =
            "object " + std::to_string(index) + (object.name.empty() ? "" : " (" + object.name + ")");
        // The sign is tested before the cast, which would turn -1 into a huge index.
        if (object.mesh < 0 || static_cast<std::size_t>(object.mesh) >= scene_.meshes.size())
            return fail(GltfWriteStatus::BadReference, owner + " names no mesh of the scene");
        const glm::vec3 transform[3] = {object.translation, object.rotationDegrees, object.scale};
        for (const glm::vec3& v : transform)
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
                return fail(GltfWriteStatus::BadMesh, owner + " has a transform that is not finite");
        int mesh = -1;
        if (!meshOf(object, owner, mesh)) return false;
        // The editor's angles are applied as Rx * Ry * Rz, while a node stores a quaternion with w
        // last. A turn of 90 degrees about z becomes about (0, 0, 0.7071, 0.7071).
        const glm::dquat rotation = quaternionFromEulerDegrees(glm::dvec3(object.rotationDegrees));
        if (!object.name.empty()) node["name"] = object.name;
        node["mesh"] = mesh;
        node["translation"] = vector3(object.translation);
        node["rotation"] = Json::array({rotation.x, rotation.y, rotation.z, rotation.w});
        node["scale"] = vector3(object.scale);
        return true;
    }

    // The text is padded with spaces because a chunk must end on a multiple of 4 and JSON allows
    // trailing blanks.
    void assemble(std::string text) {
        while (text.size() % 4 != 0) text.push_back(' ');
        const std::uint64_t binary = binary_.size();
        // 12 bytes of file header and 8 of header for each chunk. With 150 bytes of text padded to
        // 152 and 100 of binary data, that is 12 + 8 + 152 + 8 + 100 = 280.
        const std::uint64_t total = 12 + 8 + text.size() + (binary > 0 ? 8 + binary : 0);
        // The header holds the length in 32 bits. The return value of fail is not needed here,
        // since write() hands back the result either way.
        if (total > std::numeric_limits<std::uint32_t>::max()) {
            fail(GltfWriteStatus::TooLarge, std::to_string(total) + " bytes, more than a binary glTF file can hold");
            return;
        }
        // The file's own bytes up to the binary chunk's contents, held in the result.
        std::vector<char>& head = result_.held.head;
        // 28 is the file header and both chunk headers.
        head.reserve(28 + text.size());
        appendTag(head, "glTF");
        appendLittleEndian32(head, 2);
        appendLittleEndian32(head, total);
        appendLittleEndian32(head, text.size());
        appendTag(head, "JSON");
        head.insert(head.end(), text.begin(), text.end());
        if (binary > 0) {
            appendLittleEndian32(head, binary);
            // The tag's fourth byte is a zero, written out because appendTag copies four
            // characters and leaves out the literal's own terminator.
            appendTag(head, "BIN\0");
        }
        // Taken only when head is complete, as a later append could move its buffer and leave this
        // view dangling. The binary pieces must follow it, since pieces are in file order.
        result_.pieces.emplace_back(head.data(), head.size());
        binary_.appendTo(result_.pieces);
        // Pieces point into these PNGs, so they go along with the result. Moving the outer vector
        // leaves the bytes where they are.
        result_.held.encodedTextures = std::move(encodedPngs_);
    }

    // Held by reference, so the scene must live as long as the writer.
    const GltfExportScene& scene_;
    GltfWriteResult result_;
    BinaryChunk binary_;
    Json accessors_ = Json::array();
    Json bufferViews_ = Json::array();
    Json meshes_ = Json::array();
    Json materials_ = Json::array();
    Json texturesJson_ = Json::array();
    Json images_ = Json::array();
    std::vector<WrittenGeometry> geometries_;
    std::vector<int> textures_;
    std::vector<std::vector<unsigned char>> encodedPngs_;
    std::map<MaterialKey, int> materialIndex_;
    std::map<MeshKey, int> meshIndex_;
};

} // namespace

GltfWriteResult writeGlb(const GltfExportScene& scene) { return GlbWriter(scene).write(); }

// Joins the pieces into a copy of its own, so the scene's data must still be there when this is
// called but not afterwards. The size is added up first to allocate only once.
std::string GltfWriteResult::bytes() const {
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    std::string joined;
    joined.reserve(size);
    for (const std::string_view piece : pieces) joined.append(piece);
    return joined;
}

// Empty for a written file. The detail already names the object, mesh or texture at fault, so only
// the kind of failure is put before it.
std::string describeGltfWrite(const GltfWriteResult& result) {
    switch (result.status) {
    case GltfWriteStatus::Written:
        return std::string();
    case GltfWriteStatus::BadReference:
    case GltfWriteStatus::BadMesh:
    case GltfWriteStatus::BadTexture:
        return "cannot be written: " + result.detail;
    case GltfWriteStatus::EncodingFailed:
        return "encoding a texture failed: " + result.detail;
    case GltfWriteStatus::TooLarge:
        return "too large: " + result.detail;
    }
    return std::string();
}
