#pragma once

// glTF files made by the tests: JSON written member by member, one binary buffer, and
// the file as .gltf text (the buffer beside it, or in a data URI) or as .glb.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using Bytes = std::vector<unsigned char>;

class GltfFixture {
public:
    GltfFixture();

    nlohmann::json json;
    Bytes buffer;

    // Appends bytes to the buffer (at a multiple of 4) as a buffer view; its index.
    int addView(const Bytes& bytes, std::size_t stride = 0);
    int addFloats(const std::vector<float>& values, std::size_t stride = 0);
    // An accessor of a view; its index.
    int addAccessor(int view, int component_type, std::size_t count, const char* type, std::size_t offset = 0,
                    bool normalized = false);
    // A mesh of one primitive; its index. indices -1 for none, material -1 for none.
    int addMesh(int positions, int indices, int material = -1, int normals = -1, int texcoords = -1, int mode = 4);
    // A node; its index.
    int addNode(const nlohmann::json& node);
    // The scene of these root nodes, made the default.
    void setScene(const std::vector<int>& roots);

    // The buffer's byte length and where it is: a file name, a data URI, or nothing (.glb).
    std::string text(const std::string& buffer_uri) const;
    std::string textWithDataUri() const;
    Bytes glb() const;
};

// Little-endian bytes of values.
Bytes floatBytes(const std::vector<float>& values);
Bytes u16Bytes(const std::vector<std::uint16_t>& values);
Bytes u32Bytes(const std::vector<std::uint32_t>& values);

// A binary glTF file of this JSON text and binary chunk (none when empty).
Bytes glbOf(const std::string& json, const Bytes& binary);

std::string base64(const Bytes& bytes);
