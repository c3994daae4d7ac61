/*
 * Decodes a batch's word stream back into calls on the mesh builder, in recorded order. The opcode
 * that starts each record tells how far to step: fixed-size records are stepped over in the loop,
 * while faces and library lines go to helpers that return the first word they did not consume.
 * Names are stored as indices into the same batch's name list.
 */
#include "formats/obj_batch_records.h"

#include <stdexcept>

#include "formats/obj_mesh_builder.h"

namespace obj_reader {

void RecordReplayer::replay(const BatchRecords& records) {
    const std::uint32_t* word = records.words.data();
    const std::uint32_t* const end = word + records.words.size();
    while (word < end) {
        // A face's flags sit above the opcode's low eight bits, so they are masked off before the
        // comparison.
        switch (BatchRecords::opOf(word[0])) {
        case RecordOp::Position:
            builder_.addPosition(floatOf(word[1]), floatOf(word[2]), floatOf(word[3]));
            word += 4;
            break;
        case RecordOp::Texcoord:
            builder_.addTexcoord(floatOf(word[1]), floatOf(word[2]));
            word += 3;
            break;
        case RecordOp::Normal:
            builder_.addNormal(floatOf(word[1]), floatOf(word[2]), floatOf(word[3]));
            word += 4;
            break;
        case RecordOp::Face:
            word = replayFace(word);
            break;
        case RecordOp::UseMaterial:
            builder_.useMaterial(records.names[word[1]]);
            word += 2;
            break;
        case RecordOp::MaterialLibrary:
            word = replayMaterialLibraryLine(word, end, records.names);
            break;
        default:
            // Only RecordWriter writes records; an unknown opcode is a bug there.
            throw std::logic_error("unknown OBJ batch record");
        }
    }
}

const std::uint32_t* RecordReplayer::replayFace(const std::uint32_t* word) {
    // The flags hold for the whole face: a triangle with texcoords but no normals takes 2 + 3 * 2
    // = 8 words.
    const bool texcoords = (word[0] & BatchRecords::kFaceHasTexcoords) != 0;
    const bool normals = (word[0] & BatchRecords::kFaceHasNormals) != 0;
    const auto count = static_cast<int>(word[1]);
    word += 2;
    corners_.resize(static_cast<std::size_t>(count));
    for (ObjCorner& corner : corners_) {
        corner.position = static_cast<int>(*word++);
        // An index the record leaves out becomes 0, which RecordWriter::addFace counts as unused.
        corner.texcoord = texcoords ? static_cast<int>(*word++) : 0;
        corner.normal = normals ? static_cast<int>(*word++) : 0;
    }
    builder_.addFace(corners_.data(), count);
    return word;
}

const std::uint32_t* RecordReplayer::replayMaterialLibraryLine(const std::uint32_t* word, const std::uint32_t* end,
                                                               const std::vector<std::string>& names) {
    const std::uint32_t line = word[1];
    libraryNames_.clear();
    // Records (1, a), (1, b), (2, c) make two calls, {a, b} then {c}. The first record always
    // matches its own line number, so replay moves forward.
    for (; word < end && BatchRecords::opOf(word[0]) == RecordOp::MaterialLibrary && word[1] == line; word += 3)
        libraryNames_.push_back(names[word[2]]);
    builder_.addMaterialLibraryLine(libraryNames_);
    return word;
}

} // namespace obj_reader
