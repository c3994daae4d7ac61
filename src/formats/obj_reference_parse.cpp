#include "formats/obj_reference_parse.h"

#include <map>
#include <streambuf>
#include <utility>
#include <vector>

#include <tiny_obj_loader.h>

#include "formats/obj_line_scanner.h"
#include "formats/obj_mesh_builder.h"
#include "formats/obj_text_guard.h"
#include "formats/obj_text_source.h"
#include "formats/obj_threaded_parse.h"

using namespace obj_reader;

namespace {

// A batch of text as the stream the parser reads.
class TextView : public std::streambuf {
public:
    TextView(const char* text, std::size_t size) {
        char* start = const_cast<char*>(text); // only ever read
        setg(start, start, start + size);
    }
    std::size_t offset() const { return static_cast<std::size_t>(gptr() - eback()); }
};

// Runs the parser over one batch and records what it reports. Material libraries are
// only noted, with the line naming them: which of them load, and so which material a
// `usemtl` name means, depends on the lines before this batch, so the builder decides.
class TinyObjRecorder : public tinyobj::MaterialReader {
public:
    static void record(const char* text, std::size_t size, BatchRecords& records) {
        TextView view(text, size);
        std::istream stream(&view);
        TinyObjRecorder recorder(view, records);
        tinyobj::LoadObjWithCallback(stream, callbacks(), &recorder, &recorder);
    }

    // Declines every library, so the parser names each one of the line in turn.
    bool operator()(const std::string& name, std::vector<tinyobj::material_t>*, std::map<std::string, int>*,
                    std::string*, std::string*) override {
        // The parser has read the `mtllib` line whole: where it stands tells the lines apart.
        writer_.addMaterialLibrary(static_cast<std::uint32_t>(view_.offset()), name);
        return false;
    }

private:
    TinyObjRecorder(const TextView& view, BatchRecords& records) : view_(view), writer_(records) {}

    static tinyobj::callback_t callbacks() {
        tinyobj::callback_t cb;
        cb.vertex_cb = [](void* self, tinyobj::real_t x, tinyobj::real_t y, tinyobj::real_t z, tinyobj::real_t) {
            static_cast<TinyObjRecorder*>(self)->writer_.addPosition(x, y, z);
        };
        cb.texcoord_cb = [](void* self, tinyobj::real_t u, tinyobj::real_t v, tinyobj::real_t) {
            static_cast<TinyObjRecorder*>(self)->writer_.addTexcoord(u, v);
        };
        cb.normal_cb = [](void* self, tinyobj::real_t x, tinyobj::real_t y, tinyobj::real_t z) {
            static_cast<TinyObjRecorder*>(self)->writer_.addNormal(x, y, z);
        };
        cb.index_cb = [](void* self, tinyobj::index_t* corners, int count) {
            static_cast<TinyObjRecorder*>(self)->addFace(corners, count);
        };
        cb.usemtl_cb = [](void* self, const char* name, int) {
            static_cast<TinyObjRecorder*>(self)->writer_.useMaterial(name);
        };
        // Groups and objects change nothing: their faces join the one mesh.
        return cb;
    }

    void addFace(const tinyobj::index_t* corners, int count) {
        corners_.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            corners_[i] = ObjCorner{corners[i].vertex_index, corners[i].texcoord_index, corners[i].normal_index};
        writer_.addFace(corners_.data(), count);
    }

    const TextView& view_;
    RecordWriter writer_;
    std::vector<ObjCorner> corners_;
};

// The parser reads indices with atoi, which wraps those past the int range round: the
// text guard rewrites them first.
constexpr BatchReading kTinyObjReading{true, TinyObjRecorder::record, nullptr};

} // namespace

ObjGeometry parseObjReference(std::istream& in, std::size_t chunk_bytes, const ObjParseOptions& options) {
    return parseInBatches(readerOf(in, chunk_bytes), bytesLeftIn(in), options, kTinyObjReading);
}

BatchRecords recordObjText(const std::string& text, ObjLineReader reader) {
    std::string lines = text + '\n';
    BatchRecords records;
    records.textBytes = text.size();
    if (reader == ObjLineReader::Scanner) {
        ObjLineScanner scanner;
        RecordWriter writer(records);
        scanner.scan(lines.data(), text.size(), writer);
    } else {
        ObjTextGuard guard;
        guard.scan(lines.data(), text.size(), true);
        TinyObjRecorder::record(lines.data(), text.size(), records);
    }
    return records;
}

ObjGeometry buildFromRecords(const BatchRecords& records, const ObjParseOptions& options) {
    MeshBuilder builder(options);
    RecordReplayer replayer(builder);
    replayer.replay(records);
    return builder.finish();
}
