#pragma once

// The statements of a batch of OBJ lines, recorded on the thread that read them and
// replayed into the mesh builder on the one that builds the mesh, in file order (see
// obj_threaded_parse.h). Part of the OBJ reader (obj_parser.h).

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "formats/obj_statements.h"

namespace obj_reader {

class MeshBuilder;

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

    std::vector<std::uint32_t> words;
    std::vector<std::string> names;
    std::size_t textBytes = 0; // of the batch these came from
};

// A statement sink (obj_statements.h) that records.
class RecordWriter {
public:
    explicit RecordWriter(BatchRecords& records) : records_(records) {}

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
        std::vector<std::uint32_t>& words = records_.words;
        words.push_back(op);
        words.push_back(static_cast<std::uint32_t>(count));
        for (int i = 0; i < count; ++i) {
            words.push_back(static_cast<std::uint32_t>(corners[i].position));
            if (op & BatchRecords::kFaceHasTexcoords) words.push_back(static_cast<std::uint32_t>(corners[i].texcoord));
            if (op & BatchRecords::kFaceHasNormals) words.push_back(static_cast<std::uint32_t>(corners[i].normal));
        }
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
    // One by one: inserting a range of a few words costs a call of memmove each time,
    // which adds up over millions of lines.
    void add(std::initializer_list<std::uint32_t> words) {
        for (const std::uint32_t word : words) records_.words.push_back(word);
    }

    std::uint32_t nameIndex(std::string_view name) {
        records_.names.emplace_back(name);
        return static_cast<std::uint32_t>(records_.names.size() - 1);
    }

    BatchRecords& records_;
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
