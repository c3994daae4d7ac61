#include "formats/obj_parser.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <malloc.h>
#include <sys/mman.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <streambuf>
#include <system_error>
#include <thread>
#include <utility>

#include <tiny_obj_loader.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "formats/mesh_normals.h"
#include "formats/polygon_triangulation.h"
#include "formats/regular_file.h"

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
            if (!in_number) {
                i = skipShortNumbers(text, i, to);
                if (i == to) break;
            }
            const char c = text[i];
            if (!isDigit(c)) {
                in_number = false;
                continue;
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

    // Most of a face line is indices of a few digits, and only a run of ten digits or
    // more can pass the int range. Looks at text[from, to), from outside any number, sixteen
    // bytes at a time, and returns a place no later than the first such run where no
    // number is in progress, so the digits from there on are read whole: the start of
    // that run, or of a run that reaches `to` (it may go on in the next text), or `to`.
    static std::size_t skipShortNumbers(const char* text, std::size_t from, std::size_t to) {
        std::size_t i = from;
        std::uint32_t previous = 0; // the digits of the sixteen bytes before i, one bit a byte
        for (; to - i >= 16; i += 16) {
            const std::uint32_t digits = digitsOf16(text + i);
            if (hasTenDigits(previous, digits)) return startOfDigits(text, from, i);
            previous = digits;
        }
        // The last few bytes are the end of the sixteen before `to`, which text holds
        // once `to` is that far in.
        if (i < to && to >= 16) {
            const std::size_t left = to - i;
            const std::uint32_t digits = digitsOf16(text + to - 16) >> (16 - left);
            if (hasTenDigits(previous, digits)) return startOfDigits(text, from, i);
            i = to;
        }
        return startOfDigits(text, from, i);
    }

    // Whether ten digits in a row end among the second sixteen bytes, given a bit per
    // byte for each sixteen. Bit j of `ten` is set when bytes j to j + 9 are digits.
    static bool hasTenDigits(std::uint32_t first, std::uint32_t second) {
        const std::uint32_t both = first | (second << 16);
        const std::uint32_t two = both & (both >> 1);
        const std::uint32_t four = two & (two >> 2);
        const std::uint32_t eight = four & (four >> 4);
        const std::uint32_t ten = eight & (eight >> 2);
        return (ten >> 7) != 0; // j + 9 >= 16
    }

    // The start of the run of digits that ends just before `at`, or at itself.
    static std::size_t startOfDigits(const char* text, std::size_t from, std::size_t at) {
        while (at > from && isDigit(text[at - 1])) --at;
        return at;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Bit k set when text[k] is a digit, for k in [0, 16).
    static std::uint32_t digitsOf16(const char* text) {
#ifdef __SSE2__
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        const __m128i at_least_zero = _mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1));
        const __m128i at_most_nine = _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(at_least_zero, at_most_nine)));
#else
        std::uint32_t digits = 0;
        for (int k = 0; k < 16; ++k) digits |= static_cast<std::uint32_t>(isDigit(text[k])) << k;
        return digits;
#endif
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
    const ObjTextGuard& guard() const { return guard_; }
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

// Appends a few values one by one: inserting a range of three floats costs a call of
// memmove each time, which adds up over millions of vertices.
template <typename T>
void appendValues(std::vector<T>& values, std::initializer_list<T> more) {
    for (const T value : more) values.push_back(value);
}

// Turns a raw OBJ index (1-based, negative counting back from the newest element, 0 for
// none) into a 0-based index below count, or kNone when it names nothing that exists.
std::uint32_t resolveIndex(int raw, std::size_t count) {
    const std::int64_t resolved = raw > 0 ? std::int64_t{raw} - 1 : static_cast<std::int64_t>(count) + raw;
    if (raw == 0 || resolved < 0 || resolved >= static_cast<std::int64_t>(count)) return kNone;
    return static_cast<std::uint32_t>(resolved);
}

bool allFinite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float value) { return std::isfinite(value); });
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

// A range of whole pages.
struct MemorySpan {
    void* start;
    std::size_t bytes;
};

constexpr std::uintptr_t kPageBytes = 4096;

// The texcoord or the normal index of each vertex, kNone for none. Many files give
// neither, and there every entry would be kNone: the array is only kept from the first
// vertex that has one on, which saves four bytes a vertex for each attribute.
class VertexAttributeIndices {
public:
    std::uint32_t of(std::uint32_t vertex) const { return vertex < indices_.size() ? indices_[vertex] : kNone; }

    void add(std::uint32_t vertex, std::uint32_t index) {
        if (indices_.empty()) {
            if (index == kNone) return;
            indices_.assign(vertex, kNone);
        }
        indices_.push_back(index);
    }

    // The array itself, for sizing ahead and for freeing.
    std::vector<std::uint32_t>& values() { return indices_; }

private:
    std::vector<std::uint32_t> indices_;
};

// Builds the mesh from the parser's callbacks. Vertices are found again through a chain
// per position (newest first) instead of a hash map: a position is shared by only a few
// corner triples, and the chain costs two integers per vertex. The chains also say which
// vertices stand at one position when normals are computed.
class MeshBuilder {
public:
    // Faces stop counting once guard finds a line too long: the file is refused anyway.
    MeshBuilder(const ObjTextGuard& guard, const ObjParseOptions& options) : guard_(guard), options_(options) {}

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
            if (options_.computeNormals && !(options_.stopRequested && options_.stopRequested())) computeNormals();
        }
        return std::move(out_);
    }

    void addPosition(float x, float y, float z) {
        appendValues(positions_, {x, y, z});
        newestVertexOfPosition_.push_back(kNone);
        nonFinitePositions_ = nonFinitePositions_ || !allFinite({x, y, z});
    }

    void addTexcoord(float u, float v) {
        appendValues(texcoords_, {u, v});
        nonFiniteTexcoords_ = nonFiniteTexcoords_ || !allFinite({u, v});
    }

    void addNormal(float x, float y, float z) {
        appendValues(normals_, {x, y, z});
        nonFiniteNormals_ = nonFiniteNormals_ || !allFinite({x, y, z});
    }

    void addFace(const tinyobj::index_t* corners, int count) {
        // The rest of an overlong line still reaches here; the file is refused anyway.
        if (guard_.lineTooLong()) return;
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
            for (const std::uint32_t vertex : faceVertices_) out_.indices.push_back(vertex);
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

    // Makes room for what the rest of the text will likely add, judged by what the text
    // read so far added, with room for at least next_bytes more at that rate: each
    // array grows once or twice instead of doubling some twenty times, and every
    // doubling copies the array and faults in fresh pages. Room reserved and never used
    // costs address space only. Best effort: an allocation that fails leaves it at that.
    void anticipate(std::uint64_t bytes_read, std::uint64_t bytes_total, std::uint64_t next_bytes) {
        if (bytes_total <= bytes_read) return;
        try {
            const Progress at{bytes_read, bytes_total, next_bytes};
            anticipateGrowth(positions_, growth_[0], at);
            anticipateGrowth(texcoords_, growth_[1], at);
            anticipateGrowth(normals_, growth_[2], at);
            anticipateGrowth(newestVertexOfPosition_, growth_[3], at);
            anticipateGrowth(olderVertexOfPosition_, growth_[4], at);
            anticipateGrowth(vertexTexcoord_.values(), growth_[5], at);
            anticipateGrowth(vertexNormal_.values(), growth_[6], at);
            anticipateGrowth(out_.positions, growth_[7], at);
            if (everyVertexHasTexcoord_) anticipateGrowth(out_.texcoords, growth_[8], at);
            if (everyVertexHasNormal_) anticipateGrowth(out_.normals, growth_[9], at);
            anticipateGrowth(out_.indices, growth_[10], at);
        } catch (const std::bad_alloc&) {
        }
    }

    // Memory that will soon be written: what ahead_bytes more of text will add to each
    // array at the rate anticipate() measured, within the room reserved, in whole pages
    // not handed out before. Another thread can fault those pages in (see ParallelLoad).
    void upcomingWrites(std::uint64_t bytes_read, std::uint64_t ahead_bytes, std::vector<MemorySpan>& spans) {
        const Progress at{bytes_read, 0, ahead_bytes};
        upcomingWrite(positions_, 0, at, spans);
        upcomingWrite(texcoords_, 1, at, spans);
        upcomingWrite(normals_, 2, at, spans);
        upcomingWrite(newestVertexOfPosition_, 3, at, spans);
        upcomingWrite(olderVertexOfPosition_, 4, at, spans);
        upcomingWrite(vertexTexcoord_.values(), 5, at, spans);
        upcomingWrite(vertexNormal_.values(), 6, at, spans);
        upcomingWrite(out_.positions, 7, at, spans);
        if (everyVertexHasTexcoord_) upcomingWrite(out_.texcoords, 8, at, spans);
        if (everyVertexHasNormal_) upcomingWrite(out_.normals, 9, at, spans);
        upcomingWrite(out_.indices, 10, at, spans);
    }

    void useMaterial(int material_id) {
        if (material_id == material_) return;
        material_ = material_id;
        firstReusableVertex_ = static_cast<std::uint32_t>(out_.vertexCount());
    }

private:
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
            if (nonFinitePositions_ && !allFinite(positions_, 3, key.position)) return FaceFault::NonFinitePosition;
            if (nonFiniteTexcoords_ && key.texcoord != kNone && !allFinite(texcoords_, 2, key.texcoord))
                key.texcoord = kNone;
            if (nonFiniteNormals_ && key.normal != kNone && !allFinite(normals_, 3, key.normal)) key.normal = kNone;
            faceKeys_.push_back(key);
        }
        return FaceFault::None;
    }

    std::uint32_t vertexFor(const CornerKey& key) {
        std::uint32_t vertex = newestVertexOfPosition_[key.position];
        for (; vertex != kNone && vertex >= firstReusableVertex_; vertex = olderVertexOfPosition_[vertex]) {
            if (vertexTexcoord_.of(vertex) == key.texcoord && vertexNormal_.of(vertex) == key.normal) return vertex;
        }
        return addVertex(key);
    }

    std::uint32_t addVertex(const CornerKey& key) {
        const auto vertex = static_cast<std::uint32_t>(out_.vertexCount());
        olderVertexOfPosition_.push_back(newestVertexOfPosition_[key.position]);
        newestVertexOfPosition_[key.position] = vertex;
        vertexTexcoord_.add(vertex, key.texcoord);
        vertexNormal_.add(vertex, key.normal);

        const float* position = &positions_[3 * std::size_t{key.position}];
        appendValues(out_.positions, {position[0], position[1], position[2]});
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
        for (std::size_t i = 0; i < width; ++i) destination.push_back(value[i]);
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
                                                   &vertexTexcoord_.values(), &vertexNormal_.values(),
                                                   &faceVertices_, &faceTriangles_})
            std::vector<std::uint32_t>().swap(*values);
        // Freed blocks below malloc's mmap threshold stay with the process; giving them
        // back keeps the load's peak at what it holds, not what it held.
        malloc_trim(0);
        computeCreasedNormals(out_.positions, out_.texcoords, out_.indices, vertexPoint,
                              static_cast<std::uint32_t>(points), out_.normals);
    }

    struct Progress {
        std::uint64_t read, total, next; // bytes of text
    };

    // The text read when an array was last seen empty: its rate of growth is measured
    // from there, so arrays that start late (the faces after all the vertices) are not
    // judged by text that added nothing to them.
    template <typename T>
    static void anticipateGrowth(std::vector<T>& values, std::uint64_t& empty_until, const Progress& at) {
        if (values.empty()) {
            empty_until = at.read;
            return;
        }
        const double per_byte = static_cast<double>(values.size()) / static_cast<double>(at.read - empty_until);
        if (static_cast<double>(values.capacity() - values.size()) >= per_byte * static_cast<double>(at.next)) return;
        // No OBJ text adds two values per byte to any array: that bounds a wild guess.
        const double rest = static_cast<double>(at.total - at.read);
        const double expected = static_cast<double>(values.size()) + std::min(per_byte, 2.0) * rest * 1.05;
        const double at_least = static_cast<double>(values.size()) + per_byte * 2 * static_cast<double>(at.next);
        values.reserve(static_cast<std::size_t>(std::max({expected, at_least, 2.0 * values.capacity()})));
    }

    template <typename T>
    void upcomingWrite(const std::vector<T>& values, int which, const Progress& at, std::vector<MemorySpan>& spans) {
        if (values.empty() || at.read <= growth_[which]) return;
        const double per_byte = static_cast<double>(values.size()) / static_cast<double>(at.read - growth_[which]);
        const std::size_t wanted = std::min(
            values.capacity(), values.size() + static_cast<std::size_t>(per_byte * static_cast<double>(at.next)));
        const T* const data = values.data();
        const auto start = reinterpret_cast<std::uintptr_t>(data + values.size());
        const auto end = reinterpret_cast<std::uintptr_t>(data + wanted);
        // Pages already handed out for this buffer are not handed out again.
        if (offeredBuffer_[which] != values.data()) {
            offeredBuffer_[which] = values.data();
            offeredUntil_[which] = 0;
        }
        const std::uintptr_t from = std::max(roundUpToPage(start), offeredUntil_[which]);
        const std::uintptr_t to = end & ~(kPageBytes - 1);
        if (to <= from) return;
        spans.push_back(MemorySpan{reinterpret_cast<void*>(from), to - from});
        offeredUntil_[which] = to;
    }

    static std::uintptr_t roundUpToPage(std::uintptr_t address) {
        return (address + kPageBytes - 1) & ~(kPageBytes - 1);
    }

    const ObjTextGuard& guard_;
    const ObjParseOptions options_;
    std::uint64_t growth_[11] = {};
    const void* offeredBuffer_[11] = {};
    std::uintptr_t offeredUntil_[11] = {};

    // Everything the file declared so far, addressed by the faces' indices.
    std::vector<float> positions_;
    std::vector<float> texcoords_;
    std::vector<float> normals_;

    std::vector<std::uint32_t> newestVertexOfPosition_; // per position
    std::vector<std::uint32_t> olderVertexOfPosition_;  // per vertex: the next one in its chain
    VertexAttributeIndices vertexTexcoord_;
    VertexAttributeIndices vertexNormal_;
    std::uint32_t firstReusableVertex_ = 0;
    int material_ = -1;
    // Whether any value read so far is infinite or NaN: until one is, no corner's values
    // need looking at again (that look was 4-6% of the building thread's work).
    bool nonFinitePositions_ = false;
    bool nonFiniteTexcoords_ = false;
    bool nonFiniteNormals_ = false;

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
        MeshBuilder builder(input.guard(), options);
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

// ---------------------------------------------------------------------------------------
// The load on several cores. Reading numbers is most of an OBJ load, and it needs no
// context: a line means the same wherever it stands. So the text is cut into batches of
// whole lines, worker threads run the parser over batches ahead of time and record what
// it reports, and the calling thread replays those records through the one MeshBuilder
// in file order. Everything that does depend on what came before (relative indices,
// vertex numbering, material names, face counts) is decided by the replay, exactly as
// the parse on one thread decides it, so both give the same result bit for bit.

// Large enough that a worker's start and each batch's parser set-up vanish next to the
// reading, small enough that a file of one batch keeps to the calling thread and the
// batches in flight cost little memory: up to four of them wait with their text and
// records (about twice the text), which at 512 KiB put 7 MiB on the peak of a 51 MB load.
constexpr std::size_t kBatchBytes = 128 * 1024;

// Leaves the elements it adds uninitialized, where std::allocator zeroes them: text is read
// straight into a batch's room, and zeroing it first cost a pass over every byte.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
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

using TextBuffer = std::vector<char, UninitializedAllocator<char>>;

// Hands out the text in batches that end at a line break (the last one may not), after
// the same byte-order mark check and text guard as ChunkedInput.
class TextBatches {
public:
    TextBatches(ChunkedInput::Reader reader, std::size_t batch_bytes)
        : reader_(std::move(reader)), batchBytes_(std::max<std::size_t>(batch_bytes, 1)) {}

    // Fills batch with the next lines; false once the text is over or refused. The room
    // batch holds on entry is used again, for the text after these lines.
    bool next(TextBuffer& batch) {
        TextBuffer rest;
        rest.swap(batch);
        rest.clear();
        if (ended_) return false;
        if (!sniffed_ && !sniffByteOrderMark()) return end();
        // text_[0, scanned_) has passed the guard; what follows waits for more text.
        std::size_t cut = 0; // just past the last line break found
        bool at_end = false;
        while (!at_end && (cut == 0 || scanned_ < batchBytes_)) {
            const std::size_t held = text_.size();
            const std::size_t want = held < batchBytes_ ? batchBytes_ - held : kReadChunkBytes;
            text_.resize(held + want);
            const std::size_t got = reader_(text_.data() + held, want);
            text_.resize(held + got);
            at_end = got == 0;
            const std::size_t searched = scanned_;
            scanned_ += guard_.scan(text_.data() + scanned_, text_.size() - scanned_, at_end);
            if (guard_.lineTooLong()) {
                refusal_ = ObjStatus::LineTooLong;
                return end();
            }
            cut = std::max(cut, endOfLastLine(searched, scanned_));
        }
        if (at_end) {
            ended_ = true;
            cut = text_.size();
        }
        if (cut == 0) return end();
        // The batch keeps the buffer; the start of the next line moves to the other one.
        rest.reserve(batchBytes_ + kReadChunkBytes);
        rest.assign(text_.begin() + static_cast<std::ptrdiff_t>(cut), text_.end());
        text_.resize(cut);
        batch.swap(text_);
        text_.swap(rest);
        scanned_ -= cut;
        return true;
    }

    // Parsed unless the text was refused.
    ObjStatus refusal() const { return refusal_; }
    const ObjTextGuard& guard() const { return guard_; }

private:
    bool end() {
        ended_ = true;
        text_ = {};
        return false;
    }

    // Just past the last '\n' or '\r' in text_[from, to), else 0. A "\r\n" cut between
    // its two bytes gives the parser one empty line more, which it skips.
    std::size_t endOfLastLine(std::size_t from, std::size_t to) const {
        for (std::size_t i = to; i > from; --i) {
            if (text_[i - 1] == '\n' || text_[i - 1] == '\r') return i;
        }
        return 0;
    }

    // As ChunkedInput does: a UTF-8 mark is dropped, a UTF-16 or UTF-32 one refuses the
    // text unread.
    bool sniffByteOrderMark() {
        sniffed_ = true;
        char start[4];
        std::size_t filled = 0;
        while (filled < 4) {
            const std::size_t got = reader_(start + filled, 4 - filled);
            if (got == 0) break;
            filled += got;
        }
        text_.reserve(batchBytes_ + kReadChunkBytes);
        switch (byteOrderMarkOf(start, filled)) {
        case ByteOrderMark::None:
            text_.assign(start, start + filled);
            return true;
        case ByteOrderMark::Utf8:
            text_.assign(start + 3, start + filled);
            return true;
        case ByteOrderMark::Utf16:
            refusal_ = ObjStatus::Utf16Text;
            return false;
        case ByteOrderMark::Utf32:
            refusal_ = ObjStatus::Utf32Text;
            return false;
        }
        return true;
    }

    ChunkedInput::Reader reader_;
    const std::size_t batchBytes_;
    TextBuffer text_;
    std::size_t scanned_ = 0;
    ObjTextGuard guard_;
    bool sniffed_ = false;
    bool ended_ = false;
    ObjStatus refusal_ = ObjStatus::Parsed;
};

// What the parser reported for one batch, in order, as a stream of words: an opcode and
// its operands. Floats are kept as their bits.
struct BatchRecords {
    enum Op : std::uint32_t {
        Position,        // x, y, z
        Texcoord,        // u, v
        Normal,          // x, y, z
        Face,            // corner count, then per corner the position index and, when
                         // the opcode's flags say so, the texcoord and normal indices
        UseMaterial,     // name
        MaterialLibrary, // line, name: one library an `mtllib` line names
    };
    static constexpr std::uint32_t kFaceHasTexcoords = 1u << 8;
    static constexpr std::uint32_t kFaceHasNormals = 1u << 9;
    static constexpr std::uint32_t kOpMask = 0xFF;

    std::vector<std::uint32_t> words;
    std::vector<std::string> names;
    std::size_t textBytes = 0; // of the batch these came from
};

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A batch of text as the stream the parser reads.
class TextView : public std::streambuf {
public:
    explicit TextView(TextBuffer& text) { setg(text.data(), text.data(), text.data() + text.size()); }
    std::size_t offset() const { return static_cast<std::size_t>(gptr() - eback()); }
};

// Runs the parser over one batch and records what it reports. Material libraries are
// only noted, with the line naming them: which of them load, and so which material a
// `usemtl` name means, depends on the lines before this batch, so the replay decides.
class BatchRecorder : public tinyobj::MaterialReader {
public:
    // words is room to use again for the records.
    static BatchRecords record(TextBuffer& text, std::vector<std::uint32_t> words) {
        TextView view(text);
        std::istream stream(&view);
        BatchRecorder recorder(view);
        words.clear();
        // Most lines make fewer words than their bytes fill: room for one word per two
        // bytes rarely has to grow, and growing copies the records and faults in new pages.
        words.reserve(text.size() / 2);
        recorder.records_.words = std::move(words);
        tinyobj::LoadObjWithCallback(stream, callbacks(), &recorder, &recorder);
        recorder.records_.textBytes = text.size();
        return std::move(recorder.records_);
    }

    // Declines every library, so the parser names each one of the line in turn.
    bool operator()(const std::string& name, std::vector<tinyobj::material_t>*, std::map<std::string, int>*,
                    std::string*, std::string*) override {
        // The parser has read the `mtllib` line whole: where it stands tells the lines apart.
        add({BatchRecords::MaterialLibrary, static_cast<std::uint32_t>(view_.offset()), nameIndex(name)});
        return false;
    }

private:
    explicit BatchRecorder(const TextView& view) : view_(view) {}

    static tinyobj::callback_t callbacks() {
        tinyobj::callback_t cb;
        cb.vertex_cb = [](void* self, tinyobj::real_t x, tinyobj::real_t y, tinyobj::real_t z, tinyobj::real_t) {
            static_cast<BatchRecorder*>(self)->add({BatchRecords::Position, bitsOf(x), bitsOf(y), bitsOf(z)});
        };
        cb.texcoord_cb = [](void* self, tinyobj::real_t u, tinyobj::real_t v, tinyobj::real_t) {
            static_cast<BatchRecorder*>(self)->add({BatchRecords::Texcoord, bitsOf(u), bitsOf(v)});
        };
        cb.normal_cb = [](void* self, tinyobj::real_t x, tinyobj::real_t y, tinyobj::real_t z) {
            static_cast<BatchRecorder*>(self)->add({BatchRecords::Normal, bitsOf(x), bitsOf(y), bitsOf(z)});
        };
        cb.index_cb = [](void* self, tinyobj::index_t* corners, int count) {
            static_cast<BatchRecorder*>(self)->addFace(corners, count);
        };
        cb.usemtl_cb = [](void* self, const char* name, int) {
            auto* recorder = static_cast<BatchRecorder*>(self);
            recorder->add({BatchRecords::UseMaterial, recorder->nameIndex(name)});
        };
        return cb;
    }

    void add(std::initializer_list<std::uint32_t> words) {
        appendValues(records_.words, words);
    }

    // Most files give every corner the same attributes; indices a face never uses (0)
    // are left out, which keeps a batch's records about the size of its text.
    void addFace(const tinyobj::index_t* corners, int count) {
        std::uint32_t op = BatchRecords::Face;
        for (int i = 0; i < count; ++i) {
            if (corners[i].texcoord_index != 0) op |= BatchRecords::kFaceHasTexcoords;
            if (corners[i].normal_index != 0) op |= BatchRecords::kFaceHasNormals;
        }
        std::vector<std::uint32_t>& words = records_.words;
        words.push_back(op);
        words.push_back(static_cast<std::uint32_t>(count));
        for (int i = 0; i < count; ++i) {
            words.push_back(static_cast<std::uint32_t>(corners[i].vertex_index));
            if (op & BatchRecords::kFaceHasTexcoords) words.push_back(static_cast<std::uint32_t>(corners[i].texcoord_index));
            if (op & BatchRecords::kFaceHasNormals) words.push_back(static_cast<std::uint32_t>(corners[i].normal_index));
        }
    }

    std::uint32_t nameIndex(std::string name) {
        records_.names.push_back(std::move(name));
        return static_cast<std::uint32_t>(records_.names.size() - 1);
    }

    const TextView& view_;
    BatchRecords records_;
};

// Feeds recorded batches to the builder in file order, deciding what the parser on one
// thread would have decided from the lines before: which libraries load and what
// material each `usemtl` name means.
class RecordReplayer {
public:
    explicit RecordReplayer(MeshBuilder& builder) : builder_(builder) {}

    void replay(const BatchRecords& records) {
        const std::uint32_t* word = records.words.data();
        const std::uint32_t* const end = word + records.words.size();
        while (word < end) {
            switch (word[0] & BatchRecords::kOpMask) {
            case BatchRecords::Position:
                builder_.addPosition(floatOf(word[1]), floatOf(word[2]), floatOf(word[3]));
                word += 4;
                break;
            case BatchRecords::Texcoord:
                builder_.addTexcoord(floatOf(word[1]), floatOf(word[2]));
                word += 3;
                break;
            case BatchRecords::Normal:
                builder_.addNormal(floatOf(word[1]), floatOf(word[2]), floatOf(word[3]));
                word += 4;
                break;
            case BatchRecords::Face:
                word = replayFace(word);
                break;
            case BatchRecords::UseMaterial: {
                const auto found = materialIds_.find(records.names[word[1]]);
                builder_.useMaterial(found == materialIds_.end() ? -1 : found->second);
                word += 2;
                break;
            }
            case BatchRecords::MaterialLibrary:
                word = replayMaterialLibraries(word, end, records.names);
                break;
            default:
                // Only the recorder writes records; an unknown opcode is a bug there.
                throw std::logic_error("unknown OBJ batch record");
            }
        }
    }

private:
    const std::uint32_t* replayFace(const std::uint32_t* word) {
        const bool texcoords = (word[0] & BatchRecords::kFaceHasTexcoords) != 0;
        const bool normals = (word[0] & BatchRecords::kFaceHasNormals) != 0;
        const auto count = static_cast<int>(word[1]);
        word += 2;
        corners_.resize(static_cast<std::size_t>(count));
        for (tinyobj::index_t& corner : corners_) {
            corner.vertex_index = static_cast<int>(*word++);
            corner.texcoord_index = texcoords ? static_cast<int>(*word++) : 0;
            corner.normal_index = normals ? static_cast<int>(*word++) : 0;
        }
        builder_.addFace(corners_.data(), count);
        return word;
    }

    // The libraries of one `mtllib` line, tried as the parser tries them: the first one
    // that loads ends the line, and one loaded before is passed over.
    const std::uint32_t* replayMaterialLibraries(const std::uint32_t* word, const std::uint32_t* end,
                                                 const std::vector<std::string>& names) {
        const std::uint32_t line = word[1];
        bool loaded = false;
        for (; word < end && word[0] == BatchRecords::MaterialLibrary && word[1] == line; word += 3) {
            const std::string& name = names[word[2]];
            if (loaded || loadedLibraries_.count(name) != 0) continue;
            if (materialReader_(name, nullptr, &materialIds_, nullptr, nullptr)) {
                loadedLibraries_.insert(name);
                loaded = true;
            }
        }
        return word;
    }

    MeshBuilder& builder_;
    MaterialLibraryReader materialReader_;
    std::map<std::string, int> materialIds_;
    std::set<std::string> loadedLibraries_;
    std::vector<tinyobj::index_t> corners_;
};

// The calling thread reads the batches and replays them in order; worker threads
// record batches ahead of it, and it records one itself rather than wait.
// Workers start only once the text is longer than one batch, and are stopped and
// joined whichever way the load ends.
class ParallelLoad {
public:
    // text_bytes is how long the text is expected to be, 0 when unknown.
    ParallelLoad(TextBatches& batches, MeshBuilder& builder, unsigned threads, std::uint64_t text_bytes)
        : batches_(batches), builder_(builder), replayer_(builder), workers_(threads - 1),
          maxInFlight_(2 * std::size_t{threads}), textBytes_(text_bytes) {}

    ~ParallelLoad() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        work_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    ParallelLoad(const ParallelLoad&) = delete;
    ParallelLoad& operator=(const ParallelLoad&) = delete;

    // Throws what reading or building throws, and bad_alloc for a batch that could not be
    // recorded.
    void run() {
        bool text_ended = false;
        for (;;) {
            while (!text_ended && slots_.size() < maxInFlight_) text_ended = !readBatch();
            BatchRecords records;
            if (!takeOldest(records)) return;
            if (textBytes_ != 0) builder_.anticipate(bytesReplayed_, textBytes_, records.textBytes);
            replayer_.replay(records);
            bytesReplayed_ += records.textBytes;
            keepForReuse(std::move(records.words));
            if (textBytes_ != 0 && !threads_.empty()) offerPagesAhead(2 * records.textBytes);
        }
    }

private:
    struct Slot {
        TextBuffer text; // until a thread takes it
        BatchRecords records;
        bool taken = false;
        bool recorded = false;
    };

    bool readBatch() {
        TextBuffer text;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            text = takeSpare(spareTexts_);
        }
        if (!batches_.next(text)) return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slots_.emplace_back();
            slots_.back().text = std::move(text);
        }
        // One batch may be the whole file: workers wait for a second.
        if (slots_.size() + firstSlot_ >= 2 && threads_.size() < workers_) startWorkers();
        work_.notify_one();
        return true;
    }

    // A thread that cannot start leaves its share to the others, the calling thread last.
    void startWorkers() {
        try {
            while (threads_.size() < workers_) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            workers_ = threads_.size();
        }
    }

    // Moves the records of the oldest batch into records; false when none is left. While
    // the oldest is still being recorded, this thread records a later one rather than wait.
    bool takeOldest(BatchRecords& records) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (recordingFailed_) throw std::bad_alloc();
            if (slots_.empty()) return false;
            Slot& oldest = slots_.front();
            if (oldest.recorded) {
                records = std::move(oldest.records);
                popOldest();
                return true;
            }
            if (firstUntaken_ < firstSlot_ + slots_.size()) {
                recordFirstUntaken(lock);
                continue;
            }
            recorded_.wait(lock);
        }
    }

    // Called with the lock held, which it lets go while it records.
    void recordFirstUntaken(std::unique_lock<std::mutex>& lock) {
        Slot& slot = slots_[firstUntaken_ - firstSlot_];
        slot.taken = true;
        ++firstUntaken_;
        TextBuffer text = std::move(slot.text);
        std::vector<std::uint32_t> words = takeSpare(spareWords_);
        lock.unlock();
        BatchRecords records;
        bool failed = false;
        try {
            records = BatchRecorder::record(text, std::move(words));
        } catch (...) {
            failed = true;
        }
        lock.lock();
        spareTexts_.push_back(std::move(text));
        slot.records = std::move(records);
        slot.recorded = true;
        recordingFailed_ = recordingFailed_ || failed;
        recorded_.notify_one();
    }

    // Most of what the calling thread would wait for besides its own work is the kernel
    // faulting in the fresh pages of the growing arrays, one at a time as it first writes
    // them. A worker faults in those the next batches will write instead, all at once.
    void offerPagesAhead(std::uint64_t ahead_bytes) {
        std::vector<MemorySpan> spans;
        builder_.upcomingWrites(bytesReplayed_, ahead_bytes, spans);
        if (spans.empty()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pagesToFault_.insert(pagesToFault_.end(), spans.begin(), spans.end());
        }
        work_.notify_one();
    }

    // Called with the lock held, which it lets go meanwhile. A span whose array has since
    // moved is faulted in to no use, or not at all once unmapped: no harm either way, as
    // this only asks the kernel to map pages the process owned.
    void faultInOfferedPages(std::unique_lock<std::mutex>& lock) {
        std::vector<MemorySpan> spans;
        spans.swap(pagesToFault_);
        lock.unlock();
        for (const MemorySpan& span : spans) madvise(span.start, span.bytes, MADV_POPULATE_WRITE);
        lock.lock();
    }

    // Buffers go round instead of being freed and allocated anew for every batch: fresh
    // memory is faulted in page by page, and growing the records copied them.
    template <typename Buffer>
    static Buffer takeSpare(std::vector<Buffer>& spares) {
        if (spares.empty()) return Buffer();
        Buffer spare = std::move(spares.back());
        spares.pop_back();
        return spare;
    }

    void keepForReuse(std::vector<std::uint32_t> words) {
        std::lock_guard<std::mutex> lock(mutex_);
        spareWords_.push_back(std::move(words));
    }

    void popOldest() {
        slots_.pop_front();
        ++firstSlot_;
    }

    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] {
                return closing_ || !pagesToFault_.empty() || firstUntaken_ < firstSlot_ + slots_.size();
            });
            if (closing_) return;
            if (!pagesToFault_.empty()) faultInOfferedPages(lock);
            else recordFirstUntaken(lock);
        }
    }

    TextBatches& batches_;
    MeshBuilder& builder_;
    RecordReplayer replayer_;
    std::size_t workers_;
    const std::size_t maxInFlight_;
    const std::uint64_t textBytes_;
    std::uint64_t bytesReplayed_ = 0;

    std::mutex mutex_;
    std::condition_variable work_;     // a batch waits for a worker, or closing
    std::condition_variable recorded_; // a worker recorded a batch
    std::deque<Slot> slots_;           // batches read and not yet replayed, oldest first
    std::size_t firstSlot_ = 0;        // the number of slots_.front() in file order
    std::size_t firstUntaken_ = 0;     // the number of the first slot no thread took
    bool closing_ = false;
    bool recordingFailed_ = false;
    std::vector<MemorySpan> pagesToFault_;
    std::vector<TextBuffer> spareTexts_;
    std::vector<std::vector<std::uint32_t>> spareWords_;
    std::vector<std::thread> threads_;
};

unsigned threadsFor(const ObjParseOptions& options) {
    if (options.threads != 0) return options.threads;
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

// text_bytes: how long the text is expected to be, 0 when unknown.
ObjGeometry parseInBatches(ChunkedInput::Reader reader, std::uint64_t text_bytes, const ObjParseOptions& options) {
    try {
        TextBatches batches(std::move(reader), options.batchBytes != 0 ? options.batchBytes : kBatchBytes);
        MeshBuilder builder(batches.guard(), options);
        {
            ParallelLoad load(batches, builder, threadsFor(options), text_bytes);
            load.run();
        }
        if (batches.refusal() != ObjStatus::Parsed) return failure(batches.refusal());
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
    ChunkedInput::Reader reader = [&in, chunk_bytes](char* destination, std::size_t capacity) -> std::size_t {
        in.read(destination, static_cast<std::streamsize>(std::min(capacity, chunk_bytes)));
        return static_cast<std::size_t>(in.gcount());
    };
    if (threadsFor(options) > 1) {
        // A stream that knows how much is left (a string's, the editor's file reader)
        // lets the mesh arrays be sized ahead.
        const std::streamsize left = in.rdbuf() != nullptr ? in.rdbuf()->in_avail() : 0;
        return parseInBatches(std::move(reader), left > 0 ? static_cast<std::uint64_t>(left) : 0, options);
    }
    ChunkedInput input(std::move(reader), chunk_bytes);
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
    if (threadsFor(options) > 1) return parseInBatches(readerOf(file), file.size(), options);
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
