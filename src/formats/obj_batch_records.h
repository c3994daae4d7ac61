#pragma once

// The statements of a batch of OBJ lines, recorded on the thread that read them and
// replayed into the mesh builder on the one that builds the mesh, in file order (see
// obj_threaded_parse.h). Part of the OBJ reader (obj_parser.h).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/obj_statements.h"

namespace obj_reader {

class MeshBuilder;

// Leaves the elements it adds uninitialized, where std::allocator zeroes them: text is read
// straight into a batch's room and records are written straight into theirs, and zeroing
// them first cost a pass over every byte.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind { // NOLINT(readability-identifier-naming): the allocator requirements name it
        using other = UninitializedAllocator<U>; // NOLINT(readability-identifier-naming)
    };
    UninitializedAllocator() = default;
    template <typename U>
    explicit UninitializedAllocator(const UninitializedAllocator<U>&) {}
    template <typename U>
    void construct(U* place) {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

using RecordWords = std::vector<std::uint32_t, UninitializedAllocator<std::uint32_t>>;

// The opcodes of batch records, each with the operands that follow it.
enum class RecordOp : std::uint32_t {
    Position,        // x, y, z
    Texcoord,        // u, v
    Normal,          // x, y, z
    Face,            // corner count, then per corner the position index and, when
                     // the opcode's flags say so, the texcoord and normal indices
    UseMaterial,     // name
    MaterialLibrary, // line, name: one name of an `mtllib` line, the line told apart by
                     // a number of its own
};

constexpr std::uint32_t wordOf(RecordOp op) { return static_cast<std::uint32_t>(op); }

inline std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float floatOf(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// What one batch's lines said, in order, as a stream of words: an opcode and its
// operands. Floats are kept as their bits.
struct BatchRecords {
    static constexpr std::uint32_t kFaceHasTexcoords = 1u << 8;
    static constexpr std::uint32_t kFaceHasNormals = 1u << 9;
    static constexpr std::uint32_t kOpMask = 0xFF;

    static RecordOp opOf(std::uint32_t word) { return static_cast<RecordOp>(word & kOpMask); }

    RecordWords words;
    std::vector<std::string> names;
    std::size_t textBytes = 0; // of the batch these came from
};

// A statement sink (obj_statements.h) that records. It writes straight into the room the
// words have, grown when it runs short, and leaves them at their length when it is done:
// records is not to be read while it writes.
class RecordWriter {
public:
    explicit RecordWriter(BatchRecords& records) : words_(records.words), names_(records.names) {
        const std::size_t written = words_.size();
        words_.resize(std::max<std::size_t>(words_.capacity(), written + kSlack));
        next_ = words_.data() + written;
        end_ = words_.data() + words_.size();
    }
    ~RecordWriter() { words_.resize(static_cast<std::size_t>(next_ - words_.data())); }
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    void addPosition(float x, float y, float z) { add({wordOf(RecordOp::Position), bitsOf(x), bitsOf(y), bitsOf(z)}); }
    void addTexcoord(float u, float v) { add({wordOf(RecordOp::Texcoord), bitsOf(u), bitsOf(v)}); }
    void addNormal(float x, float y, float z) { add({wordOf(RecordOp::Normal), bitsOf(x), bitsOf(y), bitsOf(z)}); }

    // Most files give every corner the same attributes; indices a face never uses (0)
    // are left out, which keeps a batch's records about the size of its text.
    void addFace(const ObjCorner* corners, int count) {
        std::uint32_t op = wordOf(RecordOp::Face);
        for (int i = 0; i < count; ++i) {
            if (corners[i].texcoord != 0) op |= BatchRecords::kFaceHasTexcoords;
            if (corners[i].normal != 0) op |= BatchRecords::kFaceHasNormals;
        }
        makeRoom(2 + 3 * static_cast<std::size_t>(count));
        std::uint32_t* word = next_;
        *word++ = op;
        *word++ = static_cast<std::uint32_t>(count);
        const bool texcoords = (op & BatchRecords::kFaceHasTexcoords) != 0;
        const bool normals = (op & BatchRecords::kFaceHasNormals) != 0;
        for (int i = 0; i < count; ++i) {
            *word++ = static_cast<std::uint32_t>(corners[i].position);
            if (texcoords) *word++ = static_cast<std::uint32_t>(corners[i].texcoord);
            if (normals) *word++ = static_cast<std::uint32_t>(corners[i].normal);
        }
        next_ = word;
    }

    void useMaterial(std::string_view name) { add({wordOf(RecordOp::UseMaterial), nameIndex(name)}); }

    void addMaterialLibraryLine(const std::vector<std::string>& names) {
        ++libraryLines_;
        for (const std::string& name : names) addMaterialLibrary(libraryLines_, name);
    }

    // One name of the `mtllib` line numbered line: for a parser that reports them one by one.
    void addMaterialLibrary(std::uint32_t line, std::string_view name) {
        add({wordOf(RecordOp::MaterialLibrary), line, nameIndex(name)});
    }

private:
    static constexpr std::size_t kSlack = 1024;

    void makeRoom(std::size_t words) {
        if (static_cast<std::size_t>(end_ - next_) >= words) return;
        const auto written = static_cast<std::size_t>(next_ - words_.data());
        words_.resize(std::max(2 * words_.size(), written + words + kSlack));
        next_ = words_.data() + written;
        end_ = words_.data() + words_.size();
    }

    void add(std::initializer_list<std::uint32_t> words) {
        makeRoom(words.size());
        for (const std::uint32_t word : words) *next_++ = word;
    }

    std::uint32_t nameIndex(std::string_view name) {
        names_.emplace_back(name);
        return static_cast<std::uint32_t>(names_.size() - 1);
    }

    RecordWords& words_;
    std::vector<std::string>& names_;
    std::uint32_t* next_;
    std::uint32_t* end_;
    std::uint32_t libraryLines_ = 0;
};

// Feeds recorded statements to the builder in the order they were recorded.
class RecordReplayer {
public:
    explicit RecordReplayer(MeshBuilder& builder) : builder_(builder) {}

    // Throws std::logic_error on records no writer makes.
    void replay(const BatchRecords& records);

private:
    const std::uint32_t* replayFace(const std::uint32_t* word);
    const std::uint32_t* replayMaterialLibraryLine(const std::uint32_t* word, const std::uint32_t* end,
                                                   const std::vector<std::string>& names);

    MeshBuilder& builder_;
    std::vector<ObjCorner> corners_;
    std::vector<std::string> libraryNames_;
};

} // namespace obj_reader
