#include "formats/gltf_accessors.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "formats/decoded_image.h"

namespace gltf_reader {

namespace {

std::size_t componentBytes(int component_type) {
    switch (component_type) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
    default:
        return 0;
    }
}

const char* useName(AccessorUse use) {
    switch (use) {
    case AccessorUse::Positions:
        return "positions";
    case AccessorUse::Normals:
        return "normals";
    case AccessorUse::Texcoords:
        return "texture coordinates";
    case AccessorUse::Indices:
        return "indices";
    }
    return "";
}

// Whether an accessor's type, component type and normalization suit the use.
bool suits(const tinygltf::Accessor& accessor, AccessorUse use) {
    const int type = accessor.type;
    const int component = accessor.componentType;
    switch (use) {
    case AccessorUse::Positions:
    case AccessorUse::Normals:
        return type == TINYGLTF_TYPE_VEC3 && component == TINYGLTF_COMPONENT_TYPE_FLOAT && !accessor.normalized;
    case AccessorUse::Texcoords:
        return type == TINYGLTF_TYPE_VEC2 && ((component == TINYGLTF_COMPONENT_TYPE_FLOAT && !accessor.normalized) ||
                                              ((component == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                                                component == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) &&
                                               accessor.normalized));
    case AccessorUse::Indices:
        return type == TINYGLTF_TYPE_SCALAR && !accessor.normalized &&
               (component == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                component == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
                component == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
    }
    return false;
}

// start + length <= limit, without overflow.
bool fits(std::uint64_t start, std::uint64_t length, std::uint64_t limit) {
    return start <= limit && length <= limit - start;
}

template <typename T>
T load(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

std::string viewAccessor(const tinygltf::Model& model, int index, AccessorUse use, AccessorView& view) {
    view = AccessorView();
    const std::string name = "accessor " + std::to_string(index);
    if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size())
        return std::string("the ") + useName(use) + " name no accessor of the file";
    const tinygltf::Accessor& accessor = model.accessors[static_cast<std::size_t>(index)];
    if (accessor.sparse.isSparse) {
        view.sparse_ = true;
        return std::string();
    }
    if (!suits(accessor, use)) return name + " is of a type or component type " + useName(use) + " cannot have";
    view.componentType_ = accessor.componentType;
    view.components_ = use == AccessorUse::Indices ? 1 : use == AccessorUse::Texcoords ? 2 : 3;
    const std::uint64_t element = view.components_ * componentBytes(accessor.componentType);
    view.count_ = accessor.count;
    view.stride_ = static_cast<std::size_t>(element);
    // More elements than any buffer could hold, however they were packed.
    if (accessor.count > std::numeric_limits<std::uint32_t>::max())
        return name + " declares " + std::to_string(accessor.count) + " elements";
    if (accessor.bufferView < 0) return std::string(); // all zeros
    if (static_cast<std::size_t>(accessor.bufferView) >= model.bufferViews.size())
        return name + " names no buffer view of the file";
    const tinygltf::BufferView& buffer_view = model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
    const std::string view_name = "buffer view " + std::to_string(accessor.bufferView);
    if (buffer_view.buffer < 0 || static_cast<std::size_t>(buffer_view.buffer) >= model.buffers.size())
        return view_name + " names no buffer of the file";
    const std::vector<unsigned char>& buffer = model.buffers[static_cast<std::size_t>(buffer_view.buffer)].data;
    if (!fits(buffer_view.byteOffset, buffer_view.byteLength, buffer.size()))
        return view_name + " reaches past the end of buffer " + std::to_string(buffer_view.buffer);
    if (buffer_view.byteStride != 0) {
        if (buffer_view.byteStride < element)
            return view_name + "'s stride of " + std::to_string(buffer_view.byteStride) + " is less than the " +
                   std::to_string(element) + " bytes of an element of " + name;
        view.stride_ = buffer_view.byteStride;
    }
    if (view.count_ == 0) return std::string();
    // The last element ends at offset + stride * (count - 1) + element: at most 2^32
    // elements of at most 252 bytes apart, which 64 bits hold.
    const std::uint64_t span = std::uint64_t{view.stride_} * (view.count_ - 1) + element;
    if (!fits(accessor.byteOffset, span, buffer_view.byteLength)) return name + " reaches past the end of " + view_name;
    view.data_ = buffer.data() + buffer_view.byteOffset + accessor.byteOffset;
    return std::string();
}

namespace {

// Reads the values of tightly packed bytes one by one (each plus base), for
// vector::insert: they go straight into storage that was never written, where a resize
// would first write zeros over it all (on a large mesh a pass over tens of megabytes,
// and their first page faults).
template <typename Stored, typename Value>
class PackedValues {
public:
    // The standard library's names for an iterator's types.
    using iterator_category = std::random_access_iterator_tag; // NOLINT(readability-identifier-naming)
    using value_type = Value;                                  // NOLINT(readability-identifier-naming)
    using difference_type = std::ptrdiff_t;                    // NOLINT(readability-identifier-naming)
    using pointer = const Value*;                              // NOLINT(readability-identifier-naming)
    using reference = Value;                                   // NOLINT(readability-identifier-naming)

    explicit PackedValues(const unsigned char* at, Value base = Value()) : at_(at), base_(base) {}
    Value operator*() const { return static_cast<Value>(load<Stored>(at_)) + base_; }
    PackedValues& operator++() {
        at_ += sizeof(Stored);
        return *this;
    }
    PackedValues& operator--() {
        at_ -= sizeof(Stored);
        return *this;
    }
    PackedValues& operator+=(difference_type n) {
        at_ += n * static_cast<difference_type>(sizeof(Stored));
        return *this;
    }
    difference_type operator-(const PackedValues& other) const {
        return (at_ - other.at_) / static_cast<difference_type>(sizeof(Stored));
    }
    bool operator==(const PackedValues& other) const { return at_ == other.at_; }
    bool operator!=(const PackedValues& other) const { return at_ != other.at_; }

private:
    const unsigned char* at_;
    Value base_;
};

// Room for count more values, the storage growing by at least half each time so that
// appending the primitives of a mesh one by one stays linear; large storage is advised
// for huge pages before it is first written.
template <typename T>
void reserveMore(std::vector<T>& out, std::size_t count) {
    const std::size_t wanted = out.size() + count;
    if (wanted <= out.capacity()) return;
    out.reserve(std::max(wanted, out.capacity() + out.capacity() / 2));
    adviseHugePages(out.data() + out.size(), (out.capacity() - out.size()) * sizeof(T));
}

} // namespace

void AccessorView::appendFloats(std::vector<float>& out) const {
    const std::size_t values = count_ * components_;
    reserveMore(out, values);
    if (data_ == nullptr) {
        out.insert(out.end(), values, 0.0f);
        return;
    }
    const std::size_t element = components_ * componentBytes(componentType_);
    if (componentType_ == TINYGLTF_COMPONENT_TYPE_FLOAT && stride_ == element) {
        using Floats = PackedValues<float, float>;
        out.insert(out.end(), Floats(data_), Floats(data_ + values * sizeof(float)));
        return;
    }
    for (std::size_t i = 0; i < count_; ++i) {
        const unsigned char* at = data_ + i * stride_;
        for (std::size_t c = 0; c < components_; ++c) {
            switch (componentType_) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT:
                out.push_back(load<float>(at + 4 * c));
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
                out.push_back(static_cast<float>(load<std::uint16_t>(at + 2 * c)) / 65535.0f);
                break;
            default:
                out.push_back(static_cast<float>(at[c]) / 255.0f);
                break;
            }
        }
    }
}

namespace {

// Appends count indices of type T from data, stride bytes apart, each plus base; false at
// the first one not below vertex_count.
template <typename T>
bool appendTyped(const unsigned char* data, std::size_t count, std::size_t stride, std::uint32_t base,
                 std::size_t vertex_count, std::vector<std::uint32_t>& out, std::uint64_t& bad) {
    if (stride == sizeof(T)) {
        // Tightly packed, as nearly all are: the largest found first (a loop the compiler
        // vectorizes), then copied without a test each.
        T largest = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const T index = load<T>(data + i * sizeof(T));
            largest = index > largest ? index : largest;
        }
        if (count == 0 || largest < vertex_count) {
            using Indices = PackedValues<T, std::uint32_t>;
            out.insert(out.end(), Indices(data, base), Indices(data + count * sizeof(T), base));
            return true;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const T index = load<T>(data + i * stride);
        if (index >= vertex_count) {
            bad = index;
            return false;
        }
        out.push_back(base + static_cast<std::uint32_t>(index));
    }
    return true;
}

} // namespace

bool AccessorView::appendIndices(std::vector<std::uint32_t>& out, std::uint32_t base, std::size_t vertex_count,
                                 std::uint64_t& bad) const {
    reserveMore(out, count_);
    if (data_ == nullptr) {
        out.insert(out.end(), count_, base);
        return vertex_count > 0 || count_ == 0;
    }
    switch (componentType_) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        return appendTyped<std::uint32_t>(data_, count_, stride_, base, vertex_count, out, bad);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return appendTyped<std::uint16_t>(data_, count_, stride_, base, vertex_count, out, bad);
    default:
        return appendTyped<std::uint8_t>(data_, count_, stride_, base, vertex_count, out, bad);
    }
}

} // namespace gltf_reader
