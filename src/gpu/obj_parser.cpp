#include "gpu/obj_parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <malloc.h>
#include <streambuf>

#include <tiny_obj_loader.h>

#include "gpu/mesh_normals.h"
#include "gpu/polygon_triangulation.h"
#include "gpu/regular_file.h"

namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;

// No modeller writes lines anywhere near this long; a face of 60,000 corners in the
// v/vt/vn form takes about 1.2 MB.
constexpr std::size_t kMaxLineBytes = 2 * 1024 * 1024;

// Real material libraries are a few kilobytes; all those one OBJ file names together may
// not exceed this.
constexpr std::uint64_t kMaxMaterialLibraryBytes = 1024 * 1024;

// The parser tries every name of an `mtllib` line until one opens; a hostile line of a
// million names must not cost a million opens.
constexpr int kMaxMaterialLibraryAttempts = 64;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Looks at the text before the parser does, for the two things the parser cannot take.
// It reads face indices with atoi, so a number past the int range wraps around to some
// valid vertex (4294967297 becomes 1): such numbers are rewritten as zeros, which the
// mesh code takes as "none", like any other index out of range. And it holds each line
// whole in memory and splits it into pieces without bound, so a line longer than
// kMaxLineBytes refuses the file before the parser has to hold it.
class ObjTextGuard {
public:
    // Scans text[0, size) after what was scanned before, rewriting overflowing indices in
    // place. Returns how many bytes may go to the parser: all, except the digits of an
    // index cut off by the end of text while more may follow (at_end false), which must
    // be scanned again with what follows them; or, once a line is too long, the bytes
    // before it went over.
    std::size_t scan(char* text, std::size_t size, bool at_end) {
        // The parser ends lines at '\n' and '\r'; "\r\n" here only adds an empty line.
        // Each kind of break is searched for once per occurrence, so text with only one
        // kind costs no more than text with both.
        auto next = [text, size](char c, std::size_t from) {
            const void* found = std::memchr(text + from, c, size - from);
            return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text) : size;
        };
        std::size_t next_lf = next('\n', 0);
        std::size_t next_cr = next('\r', 0);
        std::size_t i = 0;
        while (i < size) {
            if (next_lf < i) next_lf = next('\n', i);
            if (next_cr < i) next_cr = next('\r', i);
            const std::size_t line_end = std::min(next_lf, next_cr);
            if (lineBytes_ + (line_end - i) > kMaxLineBytes) {
                lineTooLong_ = true;
                return i + (kMaxLineBytes - lineBytes_);
            }
            lineBytes_ += line_end - i;
            for (; i < line_end && line_ != Line::Face && line_ != Line::Other; ++i) {
                const char c = text[i];
                if (line_ == Line::SawF) line_ = c == ' ' || c == '\t' ? Line::Face : Line::Other;
                else if (c == 'f') line_ = Line::SawF;
                else if (c != ' ' && c != '\t') line_ = Line::Other;
            }
            if (line_ == Line::Face) scanFaceText(text, i, line_end);
            i = line_end;
            if (i < size) { // at a line break
                ++i;
                lineBytes_ = 0;
                line_ = Line::Start;
                inNumber_ = false;
            }
        }
        // An index cut off here may still overflow with the digits that follow; its
        // significant digits (at most ten) wait for them. Leading zeros change nothing.
        if (!at_end && inNumber_ && !overflowed_ && value_ != 0) {
            lineBytes_ -= size - significantStart_;
            value_ = 0;
            return significantStart_;
        }
        return size;
    }

    bool lineTooLong() const { return lineTooLong_; }

private:
    enum class Line { Start, SawF, Face, Other };

    // Rewrites the indices in text[from, to), part of a face line, that overflow an int.
    // The state lives in locals while the text is written: stores through char* could
    // alias the members and keep the compiler from holding them in registers.
    void scanFaceText(char* text, std::size_t from, std::size_t to) {
        bool in_number = inNumber_;
        bool overflowed = overflowed_;
        std::uint64_t value = value_;
        std::size_t significant_start = significantStart_;
        for (std::size_t i = from; i < to; ++i) {
            const char c = text[i];
            if (c < '0' || c > '9') {
                in_number = false;
                continue;
            }
            // A number that starts here and ends before `to` with fewer than ten digits
            // fits an int: skip it whole.
            if (!in_number) {
                std::size_t run_end = i + 1;
                while (run_end < to && run_end - i < 10 && text[run_end] >= '0' && text[run_end] <= '9') ++run_end;
                if (run_end < to && run_end - i < 10) {
                    i = run_end; // a non-digit, which ends no number in progress
                    continue;
                }
            }
            if (!in_number) {
                in_number = true;
                overflowed = false;
                value = 0;
            }
            if (overflowed) {
                text[i] = '0';
                continue;
            }
            if (value == 0) {
                if (c == '0') continue;
                significant_start = i;
            }
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            if (value > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
                overflowed = true;
                std::fill(text + significant_start, text + i + 1, '0');
            }
        }
        inNumber_ = in_number;
        overflowed_ = overflowed;
        value_ = value;
        significantStart_ = significant_start;
    }

    Line line_ = Line::Start;
    std::size_t lineBytes_ = 0;
    bool lineTooLong_ = false;
    // The run of digits being read in a face line.
    bool inNumber_ = false;
    bool overflowed_ = false;
    std::uint64_t value_ = 0;
    std::size_t significantStart_ = 0; // where its first nonzero digit is in the text
};

// What the first bytes of the text say about its encoding.
enum class ByteOrderMark { None, Utf8, Utf16, Utf32 };

ByteOrderMark byteOrderMarkOf(const char* text, std::size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    auto startsWith = [&](std::initializer_list<unsigned char> mark) {
        return size >= mark.size() && std::equal(mark.begin(), mark.end(), bytes);
    };
    // UTF-32 little-endian starts like UTF-16 little-endian, so it is looked for first.
    if (startsWith({0xFF, 0xFE, 0x00, 0x00}) || startsWith({0x00, 0x00, 0xFE, 0xFF})) return ByteOrderMark::Utf32;
    if (startsWith({0xFF, 0xFE}) || startsWith({0xFE, 0xFF})) return ByteOrderMark::Utf16;
    if (startsWith({0xEF, 0xBB, 0xBF})) return ByteOrderMark::Utf8;
    return ByteOrderMark::None;
}

// Buffers input in large chunks so the parser's per-character reads stay cheap, and can
// be cut short: text in a wide encoding is refused before the parser reads any of it,
// and so is the rest of a file with an overlong line. Every chunk passes the text guard
// before the parser sees it.
class ChunkedInput : public std::streambuf {
public:
    using Reader = std::function<std::size_t(char* destination, std::size_t capacity)>;

    // Room for the digits the guard may hold back comes on top of a chunk.
    explicit ChunkedInput(Reader reader, std::size_t chunk_bytes = kReadChunkBytes)
        : reader_(std::move(reader)), buffer_(std::max<std::size_t>(chunk_bytes, 1) + 16) {}

    // From now on the input looks finished to its reader.
    void stop() {
        stopped_ = true;
        setg(buffer_.data(), buffer_.data(), buffer_.data());
    }

    bool lineTooLong() const { return guard_.lineTooLong(); }
    ByteOrderMark byteOrderMark() const { return byteOrderMark_; }

protected:
    int_type underflow() override {
        if (stopped_) return traits_type::eof();
        if (!sniffed_) {
            sniffed_ = true;
            if (!sniffByteOrderMark()) {
                stop();
                return traits_type::eof();
            }
        }
        // Bytes the guard held back last time come first.
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(delivered_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(filled_), buffer_.begin());
        filled_ -= delivered_;
        delivered_ = 0;
        while (delivered_ == 0) {
            const std::size_t got = reader_(buffer_.data() + filled_, buffer_.size() - filled_);
            filled_ += got;
            delivered_ = guard_.scan(buffer_.data(), filled_, got == 0);
            if (guard_.lineTooLong()) {
                stop();
                return traits_type::eof();
            }
            if (got == 0) break;
        }
        if (delivered_ == 0) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + delivered_);
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    // Reads the text's first four bytes (all of a shorter text), which the first chunk
    // then starts with. A UTF-8 mark is dropped; false for a UTF-16 or UTF-32 one, which
    // the parser would read as a jumble of NUL bytes.
    bool sniffByteOrderMark() {
        while (filled_ < 4) {
            const std::size_t got = reader_(buffer_.data() + filled_, 4 - filled_);
            if (got == 0) break;
            filled_ += got;
        }
        byteOrderMark_ = byteOrderMarkOf(buffer_.data(), filled_);
        if (byteOrderMark_ == ByteOrderMark::Utf8) {
            std::copy(buffer_.begin() + 3, buffer_.begin() + static_cast<std::ptrdiff_t>(filled_), buffer_.begin());
            filled_ -= 3;
        }
        return byteOrderMark_ != ByteOrderMark::Utf16 && byteOrderMark_ != ByteOrderMark::Utf32;
    }

    Reader reader_;
    std::vector<char> buffer_;
    ObjTextGuard guard_;
    std::size_t filled_ = 0;    // bytes in buffer_
    std::size_t delivered_ = 0; // of those, the ones handed to the parser
    bool stopped_ = false;
    bool sniffed_ = false;
    ByteOrderMark byteOrderMark_ = ByteOrderMark::None;
};

ChunkedInput::Reader readerOf(RegularFile& file) {
    return [&file](char* destination, std::size_t capacity) { return file.readSome(destination, capacity); };
}

// Adds the name of every `newmtl` statement of a material library to ids, numbering new
// names in order of appearance after those already known. A name is the rest of its
// line, as the parser takes the name of a `usemtl` statement.
void addMaterialNames(const std::vector<unsigned char>& library, std::map<std::string, int>& ids) {
    const std::string text(library.begin(), library.end());
    std::size_t line_start = 0;
    while (line_start < text.size()) {
        std::size_t line_end = text.find_first_of("\r\n", line_start);
        if (line_end == std::string::npos) line_end = text.size();
        const std::size_t keyword = text.find_first_not_of(" \t", line_start);
        if (keyword != std::string::npos && keyword + 7 <= line_end && text.compare(keyword, 6, "newmtl") == 0 &&
            (text[keyword + 6] == ' ' || text[keyword + 6] == '\t')) {
            // Up to a NUL byte, like the parser's C-string handling of the line.
            const std::string name = text.substr(keyword + 7, line_end - keyword - 7).c_str();
            ids.emplace(name, static_cast<int>(ids.size()));
        }
        line_start = line_end + 1;
    }
}

// Opens `mtllib` targets as given, so relative names resolve against the working
// directory, and only when they are regular files within the size budget: a FIFO or a
// device named by a hostile file must not hang or exhaust the editor. Only the material
// names are read: a material's id is all the mesh code uses, to restart vertex reuse when
// the material changes, and the parser's full material records cost kilobytes each.
class MaterialLibraryReader : public tinyobj::MaterialReader {
public:
    bool operator()(const std::string& name, std::vector<tinyobj::material_t>*,
                    std::map<std::string, int>* material_ids, std::string*, std::string*) override {
        if (attempts_ == kMaxMaterialLibraryAttempts) return false;
        ++attempts_;
        RegularFile file;
        std::vector<unsigned char> library;
        if (file.open(name) != FileOpenStatus::Opened || file.size() > budget_ ||
            !file.readAll(library, static_cast<std::size_t>(budget_)))
            return false;
        budget_ -= library.size();
        addMaterialNames(library, *material_ids);
        return true;
    }

private:
    std::uint64_t budget_ = kMaxMaterialLibraryBytes;
    int attempts_ = 0;
};

// Turns a raw OBJ index (1-based, negative counting back from the newest element, 0 for
// none) into a 0-based index below count, or kNone when it names nothing that exists.
std::uint32_t resolveIndex(int raw, std::size_t count) {
    const std::int64_t resolved = raw > 0 ? std::int64_t{raw} - 1 : static_cast<std::int64_t>(count) + raw;
    if (raw == 0 || resolved < 0 || resolved >= static_cast<std::int64_t>(count)) return kNone;
    return static_cast<std::uint32_t>(resolved);
}

bool allFinite(const std::vector<float>& values, std::size_t width, std::uint32_t index) {
    const float* value = &values[width * index];
    return std::all_of(value, value + width, [](float component) { return std::isfinite(component); });
}

struct CornerKey {
    std::uint32_t position;
    std::uint32_t texcoord;
    std::uint32_t normal;
};

// Why a face is dropped.
enum class FaceFault { None, MissingPosition, NonFinitePosition, TooManyVertices };

// Builds the mesh from the parser's callbacks. Vertices are found again through a chain
// per position (newest first) instead of a hash map: a position is shared by only a few
// corner triples, and the chain costs two integers per vertex. The chains also say which
// vertices stand at one position when normals are computed.
class MeshBuilder {
public:
    MeshBuilder(ChunkedInput& input, const ObjParseOptions& options) : input_(input), options_(options) {}

    static tinyobj::callback_t callbacks() {
        tinyobj::callback_t cb;
        cb.vertex_cb = [](void* self, tinyobj::real_t x, tinyobj::real_t y, tinyobj::real_t z, tinyobj::real_t) {
            static_cast<MeshBuilder*>(self)->addPosition(x, y, z);
        };
        cb.texcoord_cb = [](void* self, tinyobj::real_t u, tinyobj::real_t v, tinyobj::real_t) {
            static_cast<MeshBuilder*>(self)->addTexcoord(u, v);
        };
        cb.normal_cb = [](void* self, tinyobj::real_t x, tinyobj::real_t y, tinyobj::real_t z) {
            static_cast<MeshBuilder*>(self)->addNormal(x, y, z);
        };
        cb.index_cb = [](void* self, tinyobj::index_t* corners, int count) {
            static_cast<MeshBuilder*>(self)->addFace(corners, count);
        };
        cb.usemtl_cb = [](void* self, const char*, int material_id) {
            static_cast<MeshBuilder*>(self)->useMaterial(material_id);
        };
        // Groups and objects change nothing: their faces join the one mesh.
        return cb;
    }

    ObjGeometry finish() {
        if (!everyVertexHasTexcoord_) out_.texcoords.clear();
        if (!everyVertexHasNormal_) {
            out_.normals.clear();
            if (options_.computeNormals) computeNormals();
        }
        return std::move(out_);
    }

private:
    void addPosition(float x, float y, float z) {
        positions_.insert(positions_.end(), {x, y, z});
        newestVertexOfPosition_.push_back(kNone);
    }

    void addTexcoord(float u, float v) { texcoords_.insert(texcoords_.end(), {u, v}); }

    void addNormal(float x, float y, float z) { normals_.insert(normals_.end(), {x, y, z}); }

    void addFace(const tinyobj::index_t* corners, int count) {
        // The rest of an overlong line still reaches here; the file is refused anyway.
        if (input_.lineTooLong()) return;
        ++out_.faces.read;
        if (count < 3) {
            ++out_.faces.tooFewCorners;
            return;
        }
        switch (resolveCorners(corners, count)) {
        case FaceFault::None:
            break;
        case FaceFault::MissingPosition:
            ++out_.faces.missingPosition;
            return;
        case FaceFault::NonFinitePosition:
            ++out_.faces.nonFinitePosition;
            return;
        case FaceFault::TooManyVertices:
            ++out_.faces.tooManyVertices;
            return;
        }
        faceVertices_.clear();
        for (const CornerKey& key : faceKeys_) faceVertices_.push_back(vertexFor(key));
        if (count == 3) {
            out_.indices.insert(out_.indices.end(), faceVertices_.begin(), faceVertices_.end());
            return;
        }
        faceTriangles_.clear();
        if (options_.trueShapes) {
            // Sized once and filled in place: a ranged insert per corner cost as much
            // as the quad's whole convexity test.
            faceCorners_.resize(3 * faceKeys_.size());
            for (std::size_t k = 0; k < faceKeys_.size(); ++k)
                std::copy_n(&positions_[3 * std::size_t{faceKeys_[k].position}], 3, &faceCorners_[3 * k]);
            triangulator_.triangulate(faceCorners_.data(), faceKeys_.size(), faceTriangles_);
        } else {
            appendFan(faceKeys_.size(), faceTriangles_);
        }
        for (const std::uint32_t corner : faceTriangles_) out_.indices.push_back(faceVertices_[corner]);
    }

    // Fills faceKeys_, or says why the face cannot be drawn: a corner without a valid
    // position, or vertex numbers past what 32-bit indices hold.
    FaceFault resolveCorners(const tinyobj::index_t* corners, int count) {
        if (out_.vertexCount() + static_cast<std::size_t>(count) >= kNone) return FaceFault::TooManyVertices;
        faceKeys_.clear();
        for (int i = 0; i < count; ++i) {
            CornerKey key{resolveIndex(corners[i].vertex_index, newestVertexOfPosition_.size()),
                          resolveIndex(corners[i].texcoord_index, texcoords_.size() / 2),
                          resolveIndex(corners[i].normal_index, normals_.size() / 3)};
            // "1e999" reads as infinity: such a corner has no place to be drawn at, and
            // no usable texture coordinate or normal.
            if (key.position == kNone) return FaceFault::MissingPosition;
            if (!allFinite(positions_, 3, key.position)) return FaceFault::NonFinitePosition;
            if (key.texcoord != kNone && !allFinite(texcoords_, 2, key.texcoord)) key.texcoord = kNone;
            if (key.normal != kNone && !allFinite(normals_, 3, key.normal)) key.normal = kNone;
            faceKeys_.push_back(key);
        }
        return FaceFault::None;
    }

    std::uint32_t vertexFor(const CornerKey& key) {
        std::uint32_t vertex = newestVertexOfPosition_[key.position];
        for (; vertex != kNone && vertex >= firstReusableVertex_; vertex = olderVertexOfPosition_[vertex]) {
            if (vertexTexcoord_[vertex] == key.texcoord && vertexNormal_[vertex] == key.normal) return vertex;
        }
        return addVertex(key);
    }

    std::uint32_t addVertex(const CornerKey& key) {
        const auto vertex = static_cast<std::uint32_t>(out_.vertexCount());
        olderVertexOfPosition_.push_back(newestVertexOfPosition_[key.position]);
        newestVertexOfPosition_[key.position] = vertex;
        vertexTexcoord_.push_back(key.texcoord);
        vertexNormal_.push_back(key.normal);

        const float* position = &positions_[3 * std::size_t{key.position}];
        out_.positions.insert(out_.positions.end(), position, position + 3);
        appendAttribute(key.texcoord, texcoords_, 2, everyVertexHasTexcoord_, out_.texcoords);
        appendAttribute(key.normal, normals_, 3, everyVertexHasNormal_, out_.normals);
        return vertex;
    }

    // Once one vertex lacks the attribute it is dropped for the whole mesh, so the arrays
    // that are kept stay parallel.
    static void appendAttribute(std::uint32_t index, const std::vector<float>& source, std::size_t width,
                                bool& every_vertex_has_it, std::vector<float>& destination) {
        if (!every_vertex_has_it) return;
        if (index == kNone) {
            every_vertex_has_it = false;
            destination.clear();
            destination.shrink_to_fit();
            return;
        }
        const float* value = &source[width * index];
        destination.insert(destination.end(), value, value + width);
    }

    void useMaterial(int material_id) {
        if (material_id == material_) return;
        material_ = material_id;
        firstReusableVertex_ = static_cast<std::uint32_t>(out_.vertexCount());
    }

    // Normals for a mesh whose file lacks some: the vertices of one file position (which
    // differ in texture coordinates, or by a material change) are one point, so seams
    // do not show in the shading.
    void computeNormals() {
        const std::size_t points = newestVertexOfPosition_.size();
        if (out_.indices.empty() || points >= kNone) return;
        std::vector<std::uint32_t> vertexPoint(out_.vertexCount());
        for (std::size_t p = 0; p < points; ++p) {
            for (std::uint32_t v = newestVertexOfPosition_[p]; v != kNone; v = olderVertexOfPosition_[v])
                vertexPoint[v] = static_cast<std::uint32_t>(p);
        }
        // What only the reading needed goes before the normals take their memory.
        // Swapped with empty vectors: "= {}" would assign an empty list, which keeps
        // the capacity (about 19 MB held through the normals of a 50 MB file).
        for (std::vector<float>* values : {&positions_, &texcoords_, &normals_, &faceCorners_})
            std::vector<float>().swap(*values);
        for (std::vector<std::uint32_t>* values : {&newestVertexOfPosition_, &olderVertexOfPosition_,
                                                   &vertexTexcoord_, &vertexNormal_, &faceVertices_, &faceTriangles_})
            std::vector<std::uint32_t>().swap(*values);
        // Freed blocks below malloc's mmap threshold stay with the process; giving them
        // back keeps the load's peak at what it holds, not what it held.
        malloc_trim(0);
        computeCreasedNormals(out_.positions, out_.texcoords, out_.indices, vertexPoint,
                              static_cast<std::uint32_t>(points), out_.normals);
    }

    ChunkedInput& input_;
    const ObjParseOptions options_;

    // Everything the file declared so far, addressed by the faces' indices.
    std::vector<float> positions_;
    std::vector<float> texcoords_;
    std::vector<float> normals_;

    std::vector<std::uint32_t> newestVertexOfPosition_; // per position
    std::vector<std::uint32_t> olderVertexOfPosition_;  // per vertex: the next one in its chain
    std::vector<std::uint32_t> vertexTexcoord_;         // per vertex
    std::vector<std::uint32_t> vertexNormal_;           // per vertex
    std::uint32_t firstReusableVertex_ = 0;
    int material_ = -1;

    bool everyVertexHasTexcoord_ = true;
    bool everyVertexHasNormal_ = true;

    std::vector<CornerKey> faceKeys_;
    std::vector<std::uint32_t> faceVertices_;
    std::vector<float> faceCorners_;            // the face's positions, for its shape
    std::vector<std::uint32_t> faceTriangles_;  // corner numbers, three per triangle
    PolygonTriangulator triangulator_;
    ObjGeometry out_;
};

ObjGeometry failure(ObjStatus status) {
    ObjGeometry geometry;
    geometry.status = status;
    return geometry;
}

ObjGeometry parse(ChunkedInput& input, const ObjParseOptions& options) {
    try {
        std::istream stream(&input);
        MeshBuilder builder(input, options);
        MaterialLibraryReader material_reader;
        tinyobj::LoadObjWithCallback(stream, MeshBuilder::callbacks(), &builder, &material_reader);
        if (input.lineTooLong()) return failure(ObjStatus::LineTooLong);
        if (input.byteOrderMark() == ByteOrderMark::Utf16) return failure(ObjStatus::Utf16Text);
        if (input.byteOrderMark() == ByteOrderMark::Utf32) return failure(ObjStatus::Utf32Text);
        return builder.finish();
    } catch (const std::exception&) {
        return failure(ObjStatus::OutOfMemory);
    }
}

std::string countOf(std::size_t count, const char* what) { return std::to_string(count) + " " + what; }

} // namespace

ObjGeometry parseObj(std::istream& in, const ObjParseOptions& options) {
    return parseObjInChunks(in, kReadChunkBytes, options);
}

ObjGeometry parseObjInChunks(std::istream& in, std::size_t chunk_bytes, const ObjParseOptions& options) {
    chunk_bytes = std::max<std::size_t>(chunk_bytes, 1);
    ChunkedInput input(
        [&in, chunk_bytes](char* destination, std::size_t capacity) -> std::size_t {
            in.read(destination, static_cast<std::streamsize>(std::min(capacity, chunk_bytes)));
            return static_cast<std::size_t>(in.gcount());
        },
        chunk_bytes);
    return parse(input, options);
}

ObjGeometry parseObjFile(const std::string& path, const ObjParseOptions& options) {
    RegularFile file;
    switch (file.open(path)) {
    case FileOpenStatus::Opened:
        break;
    case FileOpenStatus::CannotOpen:
        return failure(ObjStatus::CannotOpen);
    case FileOpenStatus::NotRegularFile:
        return failure(ObjStatus::NotRegularFile);
    }
    ChunkedInput input(readerOf(file));
    return parse(input, options);
}

std::string describeSkippedFaces(const ObjGeometry& geometry) {
    const ObjFaceCounts& faces = geometry.faces;
    if (faces.skipped() == 0) return std::string();
    std::string why;
    auto add = [&why](std::size_t count, const char* what) {
        if (count == 0) return;
        if (!why.empty()) why += ", ";
        why += countOf(count, what);
    };
    add(faces.tooFewCorners, "with fewer than three corners");
    add(faces.missingPosition, "naming a vertex the file does not declare before them");
    add(faces.nonFinitePosition, "at an infinite or undefined position");
    add(faces.tooManyVertices, "past the 4-billion-vertex limit");
    return std::to_string(faces.skipped()) + " of " + std::to_string(faces.read) + " faces skipped (" + why + ")";
}

std::string describeEmptyObj(const ObjGeometry& geometry) {
    switch (geometry.status) {
    case ObjStatus::Parsed:
        break;
    case ObjStatus::CannotOpen:
        return "it cannot be opened";
    case ObjStatus::NotRegularFile:
        return "not a regular file";
    case ObjStatus::LineTooLong:
        return "refused, it has a line longer than 2 MiB";
    case ObjStatus::Utf16Text:
        return "refused, it is UTF-16 text (it starts with a UTF-16 byte-order mark); save it as UTF-8 or ASCII";
    case ObjStatus::Utf32Text:
        return "refused, it is UTF-32 text (it starts with a UTF-32 byte-order mark); save it as UTF-8 or ASCII";
    case ObjStatus::OutOfMemory:
        return "not enough memory to read it";
    }
    const std::string skipped = describeSkippedFaces(geometry);
    return skipped.empty() ? "no drawable triangles in it" : "no drawable triangles in it: " + skipped;
}
