#pragma once

// A glTF accessor checked against its buffer view and buffer before anything is read
// through it: types, counts, offsets and strides that overflow or reach past the end are
// refused with a reason naming the accessor. Part of the glTF reader (gltf_reader.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/gltf_tinygltf.h"

namespace gltf_reader {

// What an attribute or index list may be stored as.
enum class AccessorUse {
    Positions, // VEC3 of float
    Normals,   // VEC3 of float
    Texcoords, // VEC2 of float, or of normalized unsigned byte or short
    Indices    // SCALAR of unsigned byte, short or int, not normalized, tightly packed
};

// The elements of an accessor, every one known to lie within its buffer.
class AccessorView {
public:
    std::size_t count() const { return count_; }
    bool sparse() const { return sparse_; }

    // Appends the elements' components as floats (normalized integers to 0..1); an
    // accessor without a buffer view gives zeros.
    void appendFloats(std::vector<float>& out) const;
    // Appends the elements as indices, each plus base. False when one is not below
    // vertex_count: bad is then its value.
    bool appendIndices(std::vector<std::uint32_t>& out, std::uint32_t base, std::size_t vertex_count,
                       std::uint64_t& bad) const;

private:
    friend std::string viewAccessor(const tinygltf::Model& model, int index, AccessorUse use, AccessorView& view);

    const unsigned char* data_ = nullptr; // the first element; null for none (zeros)
    std::size_t count_ = 0;
    std::size_t stride_ = 0;
    std::size_t components_ = 0;
    int componentType_ = 0;
    bool sparse_ = false;
};

// Checks accessor index of model for use and points view at its elements. Empty when it
// may be read, else why not ("accessor 3 reaches past the end of buffer view 1"). A
// sparse accessor is not checked further: view.sparse() says so.
std::string viewAccessor(const tinygltf::Model& model, int index, AccessorUse use, AccessorView& view);

} // namespace gltf_reader
