/*
 * Builds glTF files in memory from a JSON tree and one shared byte buffer. The add methods append
 * an element and return its index, which the caller hands to the next step: view to accessor,
 * accessor to mesh, mesh to node, node to scene. The "buffers" entry is added only on output, to a
 * copy of the JSON, so a fixture can be written in several forms and extended in between. Indices
 * and component types are stored as given, without checks.
 */
#include "gltf_fixtures.h"

#include <cstring>

GltfFixture::GltfFixture() { json["asset"] = {{"version", "2.0"}}; }

int GltfFixture::addView(const Bytes& bytes, std::size_t stride) {
    while (buffer.size() % 4 != 0) buffer.push_back(0);
    // The offset is taken after padding and the length leaves padding out: after a 6-byte view at
    // 0, the next one starts at 8.
    nlohmann::json view = {{"buffer", 0}, {"byteOffset", buffer.size()}, {"byteLength", bytes.size()}};
    if (stride != 0) view["byteStride"] = stride;
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    // push_back turns a missing, null member into an array, so the first view needs no setup and
    // gets index 0.
    json["bufferViews"].push_back(view);
    return static_cast<int>(json["bufferViews"].size()) - 1;
}

int GltfFixture::addFloats(const std::vector<float>& values, std::size_t stride) {
    return addView(floatBytes(values), stride);
}

int GltfFixture::addAccessor(int view, int component_type, std::size_t count, const char* type, std::size_t offset,
                             bool normalized) {
    nlohmann::json accessor = {{"componentType", component_type}, {"count", count}, {"type", type}};
    // A negative view leaves the member out; glTF reads such an accessor as all zeros.
    if (view >= 0) accessor["bufferView"] = view;
    if (offset != 0) accessor["byteOffset"] = offset;
    if (normalized) accessor["normalized"] = true;
    json["accessors"].push_back(accessor);
    return static_cast<int>(json["accessors"].size()) - 1;
}

int GltfFixture::addMesh(int positions, int indices, int material, int normals, int texcoords, int mode) {
    nlohmann::json primitive = {{"attributes", {{"POSITION", positions}}}, {"mode", mode}};
    if (normals >= 0) primitive["attributes"]["NORMAL"] = normals;
    if (texcoords >= 0) primitive["attributes"]["TEXCOORD_0"] = texcoords;
    if (indices >= 0) primitive["indices"] = indices;
    if (material >= 0) primitive["material"] = material;
    // The explicit array call keeps the list around the single primitive; bare braces around one
    // JSON value may be taken as a copy of that value.
    json["meshes"].push_back({{"primitives", nlohmann::json::array({primitive})}});
    return static_cast<int>(json["meshes"].size()) - 1;
}

int GltfFixture::addNode(const nlohmann::json& node) {
    json["nodes"].push_back(node);
    return static_cast<int>(json["nodes"].size()) - 1;
}

// Replaces any earlier scene instead of appending, so the default index stays 0.
void GltfFixture::setScene(const std::vector<int>& roots) {
    json["scenes"] = nlohmann::json::array({{{"nodes", roots}}});
    json["scene"] = 0;
}

std::string GltfFixture::text(const std::string& buffer_uri) const {
    nlohmann::json file = json;
    if (!buffer.empty())
        file["buffers"] = nlohmann::json::array({{{"byteLength", buffer.size()}, {"uri", buffer_uri}}});
    return file.dump();
}

std::string GltfFixture::textWithDataUri() const {
    return text("data:application/octet-stream;base64," + base64(buffer));
}

Bytes GltfFixture::glb() const {
    nlohmann::json file = json;
    Bytes binary = buffer;
    while (binary.size() % 4 != 0) binary.push_back(0);
    // byteLength is the size before padding; the binary chunk may be up to 3 bytes longer. Leaving
    // out the uri is what points glTF to that chunk.
    if (!binary.empty()) file["buffers"] = nlohmann::json::array({{{"byteLength", buffer.size()}}});
    return glbOf(file.dump(), binary);
}

namespace {

// Shifting writes the lowest byte first whatever the host's byte order: 12 becomes 12, 0, 0, 0.
void put32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

template <typename T>
Bytes bytesOf(const std::vector<T>& values) {
    Bytes bytes(values.size() * sizeof(T));
    // data() of an empty vector may be null, which memcpy does not accept even for zero bytes.
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

} // namespace

Bytes floatBytes(const std::vector<float>& values) { return bytesOf(values); }
Bytes u16Bytes(const std::vector<std::uint16_t>& values) { return bytesOf(values); }
Bytes u32Bytes(const std::vector<std::uint32_t>& values) { return bytesOf(values); }

// The JSON is padded here with spaces, which parsers ignore, but binary is written as given: its
// size must already be a multiple of 4, as glb() ensures.
Bytes glbOf(const std::string& json, const Bytes& binary) {
    std::string text = json;
    while (text.size() % 4 != 0) text.push_back(' ');
    Bytes out = {'g', 'l', 'T', 'F'};
    put32(out, 2);
    // The total counts the 12-byte file header and 8 bytes before each chunk: 20 bytes of text and
    // 8 of binary give 12 + 8 + 20 + 8 + 8 = 56.
    put32(out, static_cast<std::uint32_t>(12 + 8 + text.size() + (binary.empty() ? 0 : 8 + binary.size())));
    put32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), {'J', 'S', 'O', 'N'});
    out.insert(out.end(), text.begin(), text.end());
    if (!binary.empty()) {
        put32(out, static_cast<std::uint32_t>(binary.size()));
        out.insert(out.end(), {'B', 'I', 'N', 0});
        out.insert(out.end(), binary.begin(), binary.end());
    }
    return out;
}

std::string base64(const Bytes& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Packs three bytes into 24 bits, with zeros for those past the end, and cuts them into
        // four 6-bit digits. The single byte 77 gives digits 19 and 16, then two padding signs:
        // "TQ==".
        const std::uint32_t chunk = std::uint32_t{bytes[i]} << 16 |
                                    (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out.push_back(kDigits[chunk >> 18 & 63]);
        out.push_back(kDigits[chunk >> 12 & 63]);
        out.push_back(i + 1 < bytes.size() ? kDigits[chunk >> 6 & 63] : '=');
        out.push_back(i + 2 < bytes.size() ? kDigits[chunk & 63] : '=');
    }
    return out;
}
