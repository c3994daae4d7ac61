#include "fuzz_checks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string_view>
#include <vector>

#include <lodepng.h>
#include <tiny_obj_loader.h>

#include "formats/scene_file.h"
#include "filedialog/entry_list.h"
#include "filedialog/folder_browser.h"
#include "formats/mesh_normals.h"
#include "formats/obj_batch_records.h"
#include "formats/obj_parser.h"
#include "formats/obj_reference_parse.h"
#include "formats/png_decoder.h"
#include "formats/polygon_triangulation.h"

namespace {

std::string describe(const char* what, std::size_t detail) {
    std::ostringstream text;
    text << what << " (" << detail << ")";
    return text.str();
}

// ---------------------------------------------------------------------------------------
// OBJ

bool allFinite(const std::vector<float>& values) {
    return std::all_of(values.begin(), values.end(), [](float value) { return std::isfinite(value); });
}

std::string objInvariants(const ObjGeometry& geometry) {
    const std::size_t vertices = geometry.vertexCount();
    if (geometry.status != ObjStatus::Parsed && geometry.status != ObjStatus::LineTooLong &&
        geometry.status != ObjStatus::Utf16Text && geometry.status != ObjStatus::Utf32Text)
        return describe("status of text that was given in full", static_cast<std::size_t>(geometry.status));
    if (geometry.status != ObjStatus::Parsed && (!geometry.positions.empty() || !geometry.indices.empty()))
        return "a refused file has geometry";
    if (geometry.positions.size() % 3 != 0)
        return describe("positions not three per vertex", geometry.positions.size());
    if (geometry.indices.size() % 3 != 0) return describe("index count not a multiple of 3", geometry.indices.size());
    if (!geometry.texcoords.empty() && geometry.texcoords.size() != 2 * vertices)
        return describe("texcoords not parallel to positions", geometry.texcoords.size());
    if (!geometry.normals.empty() && geometry.normals.size() != 3 * vertices)
        return describe("normals not parallel to positions", geometry.normals.size());
    std::vector<bool> used(vertices, false);
    for (std::size_t i = 0; i < geometry.indices.size(); ++i) {
        if (geometry.indices[i] >= vertices) return describe("index beyond the vertex count at", i);
        used[geometry.indices[i]] = true;
    }
    if (std::find(used.begin(), used.end(), false) != used.end()) return "a vertex no triangle uses";
    if (!allFinite(geometry.positions) || !allFinite(geometry.texcoords) || !allFinite(geometry.normals))
        return "a non-finite value reached the arrays";
    if (geometry.faces.skipped() > geometry.faces.read) return "more faces skipped than read";
    return std::string();
}

// The editor's parse against the plain one (every face fanned, no normals computed):
// shaping and normals change neither the faces read and dropped nor the number of
// triangles, every vertex gets a normal, and a computed one is of unit length or zero.
std::string shapeAndNormalInvariants(const ObjGeometry& editor, const ObjGeometry& plain) {
    if (editor.status != plain.status || !(editor.faces == plain.faces)) return "the plain parse read other faces";
    if (editor.indices.size() != plain.indices.size()) return "shaping changed the number of triangles";
    if (editor.vertexCount() < plain.vertexCount()) return "normals lost vertices";
    if (editor.vertexCount() != 0 && editor.normals.size() != 3 * editor.vertexCount())
        return "a vertex without a normal";
    if (!plain.normals.empty()) {
        // The file's own normals: nothing computed, nothing split.
        if (editor.positions != plain.positions || editor.normals != plain.normals ||
            editor.texcoords != plain.texcoords)
            return "a file with every normal was not used as it is";
        return std::string();
    }
    for (std::size_t v = 0; v < editor.vertexCount(); ++v) {
        const float* n = &editor.normals[3 * v];
        const double length = std::sqrt(double{n[0]} * n[0] + double{n[1]} * n[1] + double{n[2]} * n[2]);
        if (length != 0 && std::fabs(length - 1) > 1e-5) return describe("a computed normal of another length at", v);
    }
    return std::string();
}

// Normals computed from the plain parse's mesh, its vertices at one position made one
// point, come out the same to the bit however the work is divided: on two threads, and
// with the corners gathered a few at a time, against one thread gathering all at once.
std::string normalsWorkInvariants(const ObjGeometry& plain, std::size_t cornersPerBlock) {
    if (plain.indices.empty()) return std::string();
    const std::size_t vertices = plain.vertexCount();
    std::vector<std::uint32_t> byPosition(vertices);
    for (std::uint32_t v = 0; v < vertices; ++v) byPosition[v] = v;
    auto position = [&plain](std::uint32_t v) {
        return std::array<float, 3>{plain.positions[3 * v], plain.positions[3 * v + 1], plain.positions[3 * v + 2]};
    };
    std::stable_sort(byPosition.begin(), byPosition.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return position(a) < position(b); });
    std::vector<std::uint32_t> vertexPoint(vertices);
    std::uint32_t points = 0;
    for (std::size_t k = 0; k < vertices; ++k) {
        if (k > 0 && position(byPosition[k]) != position(byPosition[k - 1])) ++points;
        vertexPoint[byPosition[k]] = points;
    }
    ++points;
    struct Result {
        std::vector<float> positions, texcoords, normals;
        std::vector<std::uint32_t> indices;
    };
    auto compute = [&](const NormalsWork& work) {
        Result result{plain.positions, plain.texcoords, {}, plain.indices};
        computeCreasedNormals(result.positions, result.texcoords, result.indices, vertexPoint, points, result.normals,
                              kCreaseDegrees, work);
        return result;
    };
    const Result serial = compute(NormalsWork{1, std::size_t{1} << 40});
    const Result divided = compute(NormalsWork{2, cornersPerBlock});
    // Compared as bits: a NaN would differ from itself.
    auto sameBits = [](const std::vector<float>& a, const std::vector<float>& b) {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
    };
    if (serial.indices != divided.indices || !sameBits(serial.positions, divided.positions) ||
        !sameBits(serial.texcoords, divided.texcoords) || !sameBits(serial.normals, divided.normals))
        return describe("normals divided in blocks of this many corners differ", cornersPerBlock);
    return std::string();
}

// Twice the signed area of triangle a b c in the plane of axes (first, second).
double turn2d(const double* a, const double* b, const double* c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// The size of the two products turn2d subtracts: its rounding error is a few units in the
// last place of this, not of the result, which may be tiny beside them.
double turn2dMagnitude(const double* a, const double* b, const double* c) {
    return std::fabs((b[0] - a[0]) * (c[1] - a[1])) + std::fabs((b[1] - a[1]) * (c[0] - a[0]));
}

// Whether the point lies inside the polygon or on its boundary (winding number).
bool insideOrOn(const std::vector<std::array<double, 2>>& polygon, const double* point) {
    int winding = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const double* a = polygon[i].data();
        const double* b = polygon[(i + 1) % polygon.size()].data();
        const double side = turn2d(a, b, point);
        if (side == 0 && std::min(a[0], b[0]) <= point[0] && point[0] <= std::max(a[0], b[0]) &&
            std::min(a[1], b[1]) <= point[1] && point[1] <= std::max(a[1], b[1]))
            return true;
        if (a[1] <= point[1]) {
            if (b[1] > point[1] && side > 0) ++winding;
        } else if (b[1] <= point[1] && side < 0) {
            --winding;
        }
    }
    return winding != 0;
}

constexpr std::size_t kInsideCheckedCorners = 128;

// Whether a + b is computed without rounding: Knuth's two-sum gives the rounding error.
bool sumIsExact(double a, double b) {
    const double sum = a + b;
    const double bPart = sum - a;
    return (a - (sum - bPart)) + (b - bPart) == 0;
}

// One face through the triangulator: n - 2 triangles over every corner; the fan when
// convex or fanned; when shaped, every triangle turning the face's way inside the face,
// their areas adding up to the face's.
std::string polygonInvariants(const std::vector<float>& xyz) {
    static PolygonTriangulator triangulator;
    const std::size_t n = xyz.size() / 3;
    std::vector<std::uint32_t> triangles;
    const FaceShape shape = triangulator.triangulate(xyz.data(), n, triangles);
    if (triangles.size() != 3 * (n - 2)) return describe("a face of n corners gave other than n - 2 triangles", n);
    std::vector<bool> used(n, false);
    for (const std::uint32_t corner : triangles) {
        if (corner >= n) return "a triangle corner past the face's";
        used[corner] = true;
    }
    if (std::find(used.begin(), used.end(), false) != used.end()) return "a face corner no triangle uses";
    std::vector<std::uint32_t> fan;
    appendFan(n, fan);
    if (shape != FaceShape::Shaped) return triangles == fan ? std::string() : "a convex or fanned face not fanned";

    // The triangulator's own plane: the axis plane Newell's normal faces most.
    double normal[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        const float* a = &xyz[3 * i];
        const float* b = &xyz[3 * ((i + 1) % n)];
        normal[0] += (double{a[1]} - b[1]) * (double{a[2]} + b[2]);
        normal[1] += (double{a[2]} - b[2]) * (double{a[0]} + b[0]);
        normal[2] += (double{a[0]} - b[0]) * (double{a[1]} + b[1]);
    }
    int axis = 2;
    if (std::fabs(normal[0]) > std::fabs(normal[axis])) axis = 0;
    if (std::fabs(normal[1]) > std::fabs(normal[axis])) axis = 1;
    const double mirror = normal[axis] < 0 ? -1 : 1;
    std::vector<std::array<double, 2>> flat(n);
    for (std::size_t i = 0; i < n; ++i)
        flat[i] = {mirror * xyz[3 * i + (axis + 1) % 3], double{xyz[3 * i + (axis + 2) % 3]}};
    // Both areas are sums of cross products; where a corner lies far out (a spike out to
    // 1e13 and back along itself, say) the products dwarf the area and each sum carries
    // an error in proportion to them, so the two are compared within that error.
    double area = 0;
    double magnitude = 0;
    for (std::size_t i = 0; i < n; ++i) {
        area += turn2d(flat[0].data(), flat[i].data(), flat[(i + 1) % n].data());
        magnitude += turn2dMagnitude(flat[0].data(), flat[i].data(), flat[(i + 1) % n].data());
    }
    double sum = 0;
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
        const double* a = flat[triangles[t]].data();
        const double* b = flat[triangles[t + 1]].data();
        const double* c = flat[triangles[t + 2]].data();
        const double twice = turn2d(a, b, c);
        if (twice < 0) return describe("a shaped triangle turns against its face, triangle", t / 3);
        sum += twice;
        magnitude += turn2dMagnitude(a, b, c);
        // Inside the face: its edges' midpoints, where they are exact (corners of very
        // different magnitudes round theirs, and a rounded midpoint of an edge on the
        // boundary may seem outside). The test costs the corners for each point, so only
        // faces of the size fuzzing makes are held to it.
        const double* ends[3][2] = {{a, b}, {b, c}, {c, a}};
        for (int k = 0; k < 3 && n <= kInsideCheckedCorners; ++k) {
            const double* p = ends[k][0];
            const double* q = ends[k][1];
            const double middle[2] = {(p[0] + q[0]) / 2, (p[1] + q[1]) / 2};
            const bool exact = sumIsExact(p[0], q[0]) && sumIsExact(p[1], q[1]);
            if (exact && !insideOrOn(flat, middle))
                return describe("a shaped triangle reaches outside its face, triangle", t / 3);
        }
    }
    const double rounding = static_cast<double>(n + 8) * std::numeric_limits<double>::epsilon() * magnitude;
    if (!(std::fabs(sum - area) <= 1e-9 * std::fabs(area) + rounding + 1e-300))
        return "the shaped triangles' area is not the face's";
    return std::string();
}

// Every face of the text of four or more corners at valid, finite positions, through
// the triangulator on its own. The faces are read with the library's callbacks, as the
// parse reads them, which skip what the plain reader would build at any cost (a tag
// line's counts, say).
class FaceCollector {
public:
    explicit FaceCollector(const std::string& text) : stream_(text) {}

    std::string run() {
        tinyobj::callback_t callbacks;
        callbacks.vertex_cb = [](void* self, tinyobj::real_t x, tinyobj::real_t y, tinyobj::real_t z, tinyobj::real_t) {
            static_cast<FaceCollector*>(self)->positions_.insert(static_cast<FaceCollector*>(self)->positions_.end(),
                                                                 {x, y, z});
        };
        callbacks.index_cb = [](void* self, tinyobj::index_t* corners, int count) {
            static_cast<FaceCollector*>(self)->face(corners, count);
        };
        tinyobj::LoadObjWithCallback(stream_, callbacks, this);
        return broken_;
    }

private:
    void face(const tinyobj::index_t* corners, int count) {
        if (!broken_.empty() || count < 4) return;
        const std::int64_t positions = static_cast<std::int64_t>(positions_.size() / 3);
        xyz_.clear();
        for (int k = 0; k < count; ++k) {
            const std::int64_t raw = corners[k].vertex_index;
            const std::int64_t index = raw > 0 ? raw - 1 : positions + raw;
            if (raw == 0 || index < 0 || index >= positions) return;
            for (int c = 0; c < 3; ++c) xyz_.push_back(positions_[3 * static_cast<std::size_t>(index) + c]);
        }
        if (allFinite(xyz_)) broken_ = polygonInvariants(xyz_);
    }

    std::istringstream stream_;
    std::vector<float> positions_;
    std::vector<float> xyz_;
    std::string broken_;
};

std::string facesThroughTheTriangulator(const std::string& text) { return FaceCollector(text).run(); }

bool sameGeometry(const ObjGeometry& a, const ObjGeometry& b) {
    // Compared bit for bit: NaN never gets this far, and -0 must stay -0.
    auto sameFloats = [](const std::vector<float>& x, const std::vector<float>& y) {
        return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0);
    };
    return a.status == b.status && a.faces == b.faces && a.indices == b.indices &&
           sameFloats(a.positions, b.positions) && sameFloats(a.texcoords, b.texcoords) &&
           sameFloats(a.normals, b.normals) && a.materialLibraries == b.materialLibraries &&
           a.materialGroups == b.materialGroups;
}

// What one batch of records says, a statement at a time.
struct Statement {
    obj_reader::RecordOp op;
    std::vector<std::uint32_t> operands; // numbers as their bits; a face's count and indices
    std::vector<std::string> names;      // a `usemtl` name, or an `mtllib` line's names
};

std::vector<Statement> statementsOf(const obj_reader::BatchRecords& records) {
    using obj_reader::BatchRecords;
    using obj_reader::RecordOp;
    std::vector<Statement> statements;
    const obj_reader::RecordWords& words = records.words;
    for (std::size_t i = 0; i < words.size();) {
        Statement statement{BatchRecords::opOf(words[i]), {}, {}};
        std::size_t length = 1;
        switch (statement.op) {
        case RecordOp::Position:
        case RecordOp::Normal:
            length = 4;
            break;
        case RecordOp::Texcoord:
            length = 3;
            break;
        case RecordOp::Face: {
            const std::size_t per_corner = 1 + ((words[i] & BatchRecords::kFaceHasTexcoords) != 0) +
                                           ((words[i] & BatchRecords::kFaceHasNormals) != 0);
            length = 2 + per_corner * words[i + 1];
            statement.operands.push_back(words[i] & ~BatchRecords::kOpMask); // which indices it holds
            break;
        }
        case RecordOp::UseMaterial:
            statement.names.push_back(records.names[words[i + 1]]);
            i += 2;
            statements.push_back(statement);
            continue;
        case RecordOp::MaterialLibrary: {
            const std::uint32_t line = words[i + 1];
            for (;
                 i < words.size() && BatchRecords::opOf(words[i]) == RecordOp::MaterialLibrary && words[i + 1] == line;
                 i += 3)
                statement.names.push_back(records.names[words[i + 2]]);
            statements.push_back(statement);
            continue;
        }
        }
        for (std::size_t k = i + 1; k < i + length && k < words.size(); ++k) statement.operands.push_back(words[k]);
        statements.push_back(statement);
        i += length;
    }
    return statements;
}

// The pieces of text each `v`, `vt` and `vn` line's numbers are read from, in the order of
// the lines, found as the old parser splits a line (and independently of the scanner):
// lines end at '\n' and '\r', what a line says at a NUL; pieces are separated by blanks.
std::vector<std::vector<std::string>> numberPieces(const std::string& text) {
    std::vector<std::vector<std::string>> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const char* p = line.c_str(); // up to a NUL
        p += std::strspn(p, " \t");
        int count = 0;
        if (p[0] == 'v' && (p[1] == ' ' || p[1] == '\t')) {
            count = 3;
            p += 2;
        } else if (p[0] == 'v' && (p[1] == 't' || p[1] == 'n') && (p[2] == ' ' || p[2] == '\t')) {
            count = p[1] == 't' ? 2 : 3;
            p += 3;
        }
        if (count == 0) continue;
        std::vector<std::string>& numbers = pieces.emplace_back();
        for (int k = 0; k < count; ++k) {
            p += std::strspn(p, " \t");
            const std::size_t length = std::strcspn(p, " \t");
            numbers.emplace_back(p, length);
            p += length;
        }
    }
    return pieces;
}

const char* statementName(obj_reader::RecordOp op) {
    switch (op) {
    case obj_reader::RecordOp::Position:
        return "v";
    case obj_reader::RecordOp::Texcoord:
        return "vt";
    case obj_reader::RecordOp::Normal:
        return "vn";
    case obj_reader::RecordOp::Face:
        return "f";
    case obj_reader::RecordOp::UseMaterial:
        return "usemtl";
    case obj_reader::RecordOp::MaterialLibrary:
        return "mtllib";
    }
    return "?";
}

// The statements of both readers, the scanner's numbers held to strtod where they differ
// from the reference's; counts in how many numbers they differ.
std::string sameStatements(const std::vector<Statement>& scanned, const std::vector<Statement>& reference,
                           const std::vector<std::vector<std::string>>& pieces, std::size_t& differing_numbers) {
    std::size_t numbers_line = 0;
    for (std::size_t s = 0; s < std::max(scanned.size(), reference.size()); ++s) {
        std::ostringstream where;
        where << "statement " << s << " (" << (s < reference.size() ? statementName(reference[s].op) : "none")
              << " in the reference, " << (s < scanned.size() ? statementName(scanned[s].op) : "none")
              << " from the scanner)";
        if (s >= scanned.size() || s >= reference.size() || scanned[s].op != reference[s].op)
            return "another statement: " + where.str();
        const Statement& mine = scanned[s];
        const Statement& theirs = reference[s];
        if (mine.names != theirs.names) return "other names: " + where.str();
        const bool numbers = mine.op == obj_reader::RecordOp::Position || mine.op == obj_reader::RecordOp::Texcoord ||
                             mine.op == obj_reader::RecordOp::Normal;
        if (!numbers) {
            if (mine.operands != theirs.operands) return "other corners: " + where.str();
            continue;
        }
        if (numbers_line >= pieces.size()) return "a number line the text does not hold: " + where.str();
        const std::vector<std::string>& texts = pieces[numbers_line++];
        for (std::size_t k = 0; k < mine.operands.size(); ++k) {
            if (mine.operands[k] == theirs.operands[k]) continue;
            const float strtod_reading = static_cast<float>(std::strtod(texts[k].c_str(), nullptr));
            if (obj_reader::bitsOf(strtod_reading) != mine.operands[k]) {
                where << ", number " << k << " \"" << texts[k] << "\": scanner "
                      << obj_reader::floatOf(mine.operands[k]) << ", reference "
                      << obj_reader::floatOf(theirs.operands[k]) << ", strtod " << strtod_reading;
                return "a number read otherwise than strtod reads it: " + where.str();
            }
            ++differing_numbers;
        }
    }
    return std::string();
}

// ---------------------------------------------------------------------------------------
// PNG

// Small enough that a decode within them stays quick, so the fuzzer explores rather
// than inflates.
const PngLimits kFuzzLimits{512, std::uint64_t{1} << 18};

// What a decode of a width x height image may hold at once: the filtered scanlines at the
// widest format (16-bit RGBA) with the copy deinterlacing makes, the RGBA output, the file's
// image data gathered from its chunks, an ICC profile within LodePNG's own budget.
std::uint64_t decodeBudget(std::uint64_t width, std::uint64_t height, std::size_t size) {
    const std::uint64_t scanlines = height * (1 + width * 8) + 7 * 8 * (width + height);
    LodePNGDecoderSettings settings;
    lodepng_decoder_settings_init(&settings);
    return 2 * scanlines + 4 * width * height + 2 * std::uint64_t{size} + settings.max_icc_size + (1u << 20);
}

// A refusal from the header or the signature reads nothing but the header.
constexpr std::int64_t kRefusalBudget = 64 * 1024;

// The same bytes decoded keeping opaque RGB as RGB, and by LodePNG alone with its own
// inflate and filters: the outcome does not depend on the form asked for, and where
// LodePNG decodes too (it refuses more: any damaged chunk) the pixels are its pixels.
std::string pngAgreements(const std::uint8_t* data, std::size_t size, const DecodedPng& rgba) {
    const DecodedPng kept = decodePng(data, size, kFuzzLimits, PngPixels::RgbWhenOpaque);
    if (kept.status != rgba.status || kept.width != rgba.width || kept.height != rgba.height)
        return "keeping RGB changes the outcome";
    if (rgba.status != PngStatus::Decoded) return std::string();
    const std::size_t pixels = std::size_t{rgba.width} * rgba.height;
    const unsigned char* wide = rgba.rgba.get();
    const unsigned char* narrow = kept.rgba.get();
    for (std::size_t i = 0; i < pixels; ++i) {
        const bool same = kept.channels == 4
                              ? std::memcmp(wide + 4 * i, narrow + 4 * i, 4) == 0
                              : std::memcmp(wide + 4 * i, narrow + 3 * i, 3) == 0 && wide[4 * i + 3] == 255;
        if (!same) return describe("keeping RGB changes pixel", i);
    }
    unsigned char* plain = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    if (lodepng_decode_memory(&plain, &width, &height, data, size, LCT_RGBA, 8) != 0) {
        std::free(plain);
        return std::string();
    }
    const bool same = width == rgba.width && height == rgba.height && std::memcmp(plain, wide, 4 * pixels) == 0;
    std::free(plain);
    return same ? std::string() : "LodePNG alone decodes other pixels";
}

// ---------------------------------------------------------------------------------------
// Directory entries and paths

// Reads the fuzzer's bytes as a little program.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string text() {
        const std::size_t length = std::min<std::size_t>(byte(), size_ - std::min(at_, size_));
        std::string result(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return result;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::int32_t typeCodeFrom(ByteReader& input) {
    switch (input.byte() % 5) {
    case 0:
        return 0;
    case 1:
        return 0x2000;
    case 2:
        return 0x4000;
    case 3:
        return 0x8000;
    default: {
        std::uint32_t code = 0;
        for (int i = 0; i < 4; ++i) code = (code << 8) | input.byte();
        return static_cast<std::int32_t>(code);
    }
    }
}

std::string rowInvariants(const std::string& name, std::int32_t type, const std::optional<FileInfoStruct>& row) {
    const char expected_kind = type == 0x4000 ? 'd' : type == 0x8000 ? 'f' : type == 0 ? 'l' : 0;
    if (name == "." || expected_kind == 0) return row ? "a row for an entry the dialog must not list" : "";
    if (!row) return "no row for a listed kind";
    if (row->type != expected_kind) return "wrong kind letter";
    if (row->fileName != name) return "the row does not show the name as it is";
    std::string ext;
    if (expected_kind == 'f' && name.rfind('.') != std::string::npos) ext = name.substr(name.rfind('.'));
    if (row->ext != ext) return "wrong extension";
    return std::string();
}

int kindOrder(char kind) { return kind == 'd' ? 0 : kind == 'f' ? 1 : 2; }

std::string sortInvariants(std::vector<FileInfoStruct> rows) {
    std::vector<FileInfoStruct> sorted = rows;
    sortFileList(sorted);
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const FileInfoStruct& a = sorted[i - 1];
        const FileInfoStruct& b = sorted[i];
        const int kinds = kindOrder(a.type) - kindOrder(b.type);
        // Names compare as unsigned bytes, a prefix first.
        const bool in_order = kinds < 0 || (kinds == 0 && std::string_view(a.fileName) <= std::string_view(b.fileName));
        if (!in_order) return describe("rows out of order at", i);
    }
    auto key = [](const FileInfoStruct& row) { return std::string(1, row.type) + row.fileName + '\0' + row.ext; };
    std::vector<std::string> before, after;
    for (const FileInfoStruct& row : rows) before.push_back(key(row));
    for (const FileInfoStruct& row : sorted) after.push_back(key(row));
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    if (before != after) return "the sort lost or changed rows";
    return std::string();
}

// The path the buttons make: the root, then every further component after one slash.
std::string composedFromButtons(const std::vector<std::string>& components) {
    std::string path;
    for (std::size_t i = 1; i < components.size(); ++i) path += "/" + components[i];
    return path.empty() ? "/" : path;
}

std::string pathInvariants(const FolderBrowser& browser) {
    const std::string& path = browser.path();
    if (path.empty() || path[0] != '/') return "the path is not absolute";
    if (path.size() > 1 && path.back() == '/') return "the path ends in a slash";
    if (path.find("//") != std::string::npos) return "the path doubles a slash";
    if (path.find('\0') != std::string::npos) return "the path holds a NUL";
    const std::vector<std::string>& components = browser.pathComponents();
    if (components.empty() || components[0] != "/") return "the buttons do not start at the root";
    for (std::size_t i = 1; i < components.size(); ++i) {
        const std::string& piece = components[i];
        if (piece.empty() || piece == "." || piece == ".." || piece.find('/') != std::string::npos)
            return describe("a button names no directory, at", i);
    }
    if (composedFromButtons(components) != path) return "the buttons do not agree with the path";
    return std::string();
}

bool enterable(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::string checkObjText(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ObjParseOptions one_thread;
    one_thread.threads = 1;
    std::istringstream whole(text);
    const ObjGeometry geometry = parseObj(whole, one_thread);
    std::string broken = objInvariants(geometry);
    if (!broken.empty()) return broken;
    std::istringstream again(text);
    ObjParseOptions plain_options;
    plain_options.trueShapes = false;
    plain_options.computeNormals = false;
    const ObjGeometry plain = parseObj(again, plain_options);
    broken = objInvariants(plain);
    if (broken.empty()) broken = shapeAndNormalInvariants(geometry, plain);
    if (broken.empty()) broken = facesThroughTheTriangulator(text);
    if (broken.empty()) broken = normalsWorkInvariants(plain, size == 0 ? 1 : 1 + data[size - 1] % 8);
    if (!broken.empty()) return broken;

    // Chunks of 1 to 16 bytes put a chunk boundary inside every index of the text.
    const std::size_t chunk = size == 0 ? 1 : 1 + data[0] % 16;
    std::istringstream cut(text);
    if (!sameGeometry(geometry, parseObjInChunks(cut, chunk, one_thread)))
        return describe("chunks of this size change the result", chunk);

    // Batches of 1 to 32 bytes on two threads: batches end at nearly every line, and
    // workers record lines ahead of the mesh built from the ones before.
    ObjParseOptions threaded;
    threaded.threads = 2;
    threaded.batchBytes = size == 0 ? 1 : 1 + data[size - 1] % 32;
    std::istringstream batched(text);
    if (!sameGeometry(geometry, parseObj(batched, threaded)))
        return describe("batches of this size on two threads change the result", threaded.batchBytes);
    return std::string();
}

std::string checkObjAgainstReference(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    ObjParseOptions one_thread;
    one_thread.threads = 1;
    std::istringstream in(text), reference_in(text);
    const ObjGeometry scanned = parseObj(in, one_thread);
    const ObjGeometry reference = parseObjReference(reference_in, 64 * 1024, one_thread);
    if (scanned.status != reference.status) return "the reference parse ends otherwise";
    if (scanned.status != ObjStatus::Parsed) return std::string();

    // The statements, of the text as the batches hand it on.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    const obj_reader::BatchRecords scanner_records = recordObjText(text, ObjLineReader::Scanner);
    const obj_reader::BatchRecords reference_records = recordObjText(text, ObjLineReader::TinyObj);
    std::size_t differing_numbers = 0;
    const std::string broken = sameStatements(statementsOf(scanner_records), statementsOf(reference_records),
                                              numberPieces(text), differing_numbers);
    if (!broken.empty()) return broken;

    if (differing_numbers == 0) {
        if (!sameGeometry(scanned, reference)) return "another mesh than the reference parse's";
    } else if (!sameGeometry(scanned, buildFromRecords(scanner_records))) {
        return "another mesh than the reference's statements make with the scanner's numbers";
    }
    // On two threads, batches of a few lines: the records of the scanner through the
    // replay.
    ObjParseOptions threaded;
    threaded.threads = 2;
    threaded.batchBytes = size == 0 ? 1 : 1 + data[0] % 64;
    std::istringstream batched(std::string(reinterpret_cast<const char*>(data), size));
    if (!sameGeometry(scanned, parseObj(batched, threaded)))
        return describe("the scanner's records in batches of this size change the mesh", threaded.batchBytes);
    return std::string();
}

std::string checkPngBytes(const std::uint8_t* data, std::size_t size) {
    DecodedPng image;
    std::int64_t peak = 0;
    {
        HeapWatch watch;
        image = decodePng(data, size, kFuzzLimits);
        peak = watch.peak();
    }
    const bool within = image.width != 0 && image.height != 0 && image.width <= kFuzzLimits.maxSide &&
                        image.height <= kFuzzLimits.maxSide &&
                        std::uint64_t{image.width} * image.height <= kFuzzLimits.maxPixels;
    switch (image.status) {
    case PngStatus::Decoded:
        if (!image.rgba || !within) return "a decoded image outside the limits or without pixels";
        // Every byte of the output is there to be read.
        {
            unsigned sum = 0;
            const std::size_t bytes = std::size_t{4} * image.width * image.height;
            for (std::size_t i = 0; i < bytes; ++i) sum += image.rgba.get()[i];
            (void)sum;
        }
        break;
    case PngStatus::TooLarge:
        if (image.rgba || within) return "refused as too large while within the limits";
        if (heapIsWatched() && peak > kRefusalBudget) return describe("a refused image allocated bytes", peak);
        break;
    case PngStatus::NotPng:
        if (image.rgba || image.width != 0 || image.height != 0) return "not a PNG yet a size or pixels";
        if (heapIsWatched() && peak > kRefusalBudget) return describe("a refused file allocated bytes", peak);
        break;
    case PngStatus::Corrupt:
        if (image.rgba || !within) return "corrupt yet pixels, or a size the limits refuse";
        break;
    case PngStatus::Unreadable:
        return "bytes in memory reported unreadable";
    }
    if (heapIsWatched() && static_cast<std::uint64_t>(peak) > decodeBudget(image.width, image.height, size))
        return describe("the decode held more than the image needs", static_cast<std::size_t>(peak));
    return pngAgreements(data, size, image);
}

std::string checkDirectoryEntries(const std::uint8_t* data, std::size_t size) {
    ByteReader input(data, size);
    std::vector<FileInfoStruct> rows;
    // The moves start at "/": a new browser's one button is the root's, and pressing it
    // shows the root without listing anything.
    FolderBrowser browser;
    browser.decomposeCurrentPath();
    browser.composeNewPath(0);
    while (!input.done()) {
        const std::string before = browser.path();
        switch (input.byte() % 4) {
        case 0: { // a directory entry
            const std::int32_t type = typeCodeFrom(input);
            const std::string name = input.text();
            const std::optional<FileInfoStruct> row = fileInfoForEntry(name, type);
            std::string broken = rowInvariants(name, type, row);
            if (!broken.empty()) return broken;
            if (row) rows.push_back(*row);
            continue;
        }
        case 1: { // entering a directory of that name
            const std::string name = input.text();
            browser.enterDirectory(name);
            const std::string expected = !enterable(name) ? before : before == "/" ? "/" + name : before + "/" + name;
            if (browser.path() != expected) return "entering made another path than the name's";
            break;
        }
        case 2: // "..", or the first path button at the root
            browser.goUp();
            if (browser.path() != parentOf(before)) return "going up did not reach the parent";
            break;
        default: { // a path button, or a position past the last one
            const std::size_t button = input.byte();
            const std::vector<std::string> components = browser.pathComponents();
            browser.composeNewPath(button);
            if (button < components.size()) {
                const std::vector<std::string> kept(components.begin(),
                                                    components.begin() + static_cast<long>(button) + 1);
                if (browser.path() != composedFromButtons(kept)) return "a path button made another path";
            } else if (browser.path() != before) {
                return "a button past the last one changed the path";
            }
            break;
        }
        }
        browser.decomposeCurrentPath();
        std::string broken = pathInvariants(browser);
        if (!broken.empty()) return broken;
    }
    return sortInvariants(rows);
}

// ---------------------------------------------------------------------------------------
// Scene files

namespace {

// The parsed tree and the document hold a few copies of the text at most; a flood of
// tiny values (refused by the first pass) must not get near the tree's cost per value.
constexpr std::int64_t kSceneHeapPerByte = 16;
constexpr std::int64_t kSceneHeapBase = 1 << 20;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameVec3(const glm::vec3& a, const glm::vec3& b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}

bool finiteVec3(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool unitColour(const glm::vec3& v) {
    for (int i = 0; i < 3; ++i) {
        if (!(v[i] >= 0.0f && v[i] <= 1.0f)) return false;
    }
    return true;
}

bool sameScene(const SceneDocument& a, const SceneDocument& b) {
    if (!sameVec3(a.background, b.background) || !sameBits(a.view.fov, b.view.fov) ||
        !sameBits(a.view.yaw, b.view.yaw) || !sameBits(a.view.pitch, b.view.pitch) ||
        !sameVec3(a.view.cameraTarget, b.view.cameraTarget) ||
        !sameBits(a.view.cameraDistance, b.view.cameraDistance) || a.objects.size() != b.objects.size())
        return false;
    for (std::size_t i = 0; i < a.objects.size(); ++i) {
        const SceneFileObject& x = a.objects[i];
        const SceneFileObject& y = b.objects[i];
        if (x.name != y.name || x.mesh != y.mesh || x.texture != y.texture || !sameVec3(x.color, y.color) ||
            !sameVec3(x.translation, y.translation) || !sameVec3(x.rotation, y.rotation) || !sameVec3(x.scale, y.scale))
            return false;
    }
    return true;
}

// sameScene, and every object's opacity, material choice and glTF mesh too, as read.
bool sameDocument(const SceneDocument& a, const SceneDocument& b) {
    if (!sameScene(a, b)) return false;
    for (std::size_t i = 0; i < a.objects.size(); ++i) {
        const SceneFileObject& x = a.objects[i];
        const SceneFileObject& y = b.objects[i];
        if (!sameBits(x.opacity, y.opacity) || x.modelMaterials != y.modelMaterials || x.fileMesh != y.fileMesh)
            return false;
    }
    return true;
}

bool usableReference(const std::string& reference, std::size_t maxBytes) {
    return !reference.empty() && reference.size() <= maxBytes && reference.find('\0') == std::string::npos;
}

std::string sceneInvariants(const SceneDocument& scene) {
    if (scene.objects.size() > kMaxSceneObjects) return describe("objects beyond the limit", scene.objects.size());
    if (!finiteVec3(scene.background) || !finiteVec3(scene.view.cameraTarget) || !std::isfinite(scene.view.yaw))
        return "a non-finite number in the view or background";
    if (!(scene.view.fov >= 1.0f && scene.view.fov <= 150.0f)) return "a field of view out of range";
    if (!(scene.view.pitch >= -89.0f && scene.view.pitch <= 89.0f)) return "a pitch out of range";
    if (!(scene.view.cameraDistance > 0.0f && std::isfinite(scene.view.cameraDistance)))
        return "a camera distance out of range";
    if (!unitColour(scene.background)) return "a background colour outside 0 to 1";
    for (const SceneFileObject& object : scene.objects) {
        if (!finiteVec3(object.color) || !finiteVec3(object.translation) || !finiteVec3(object.rotation) ||
            !finiteVec3(object.scale))
            return "a non-finite number in an object";
        if (!unitColour(object.color)) return "an object's colour outside 0 to 1";
        if (object.name.size() > kMaxSceneNameBytes || object.name.find('\0') != std::string::npos)
            return "a name too long or holding a NUL";
        if (!usableReference(object.mesh, kMaxScenePathBytes)) return "an unusable mesh reference";
        if (isBuiltinReference(object.mesh) && builtinMeshIndex(object.mesh) < 0) return "an unknown built-in shape";
        if (!object.texture.empty() && !usableReference(object.texture, kMaxScenePathBytes))
            return "an unusable texture reference";
        if (isBuiltinReference(object.texture) && !isBuiltinTexture(object.texture))
            return "an unknown built-in texture";
    }
    return std::string();
}

} // namespace

std::string checkSceneText(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SceneReadResult read;
    std::int64_t peak = 0;
    {
        HeapWatch watch;
        read = readSceneText(text);
        peak = watch.peak();
    }
    if (heapIsWatched() && peak > kSceneHeapBase + kSceneHeapPerByte * static_cast<std::int64_t>(size))
        return describe("reading took heap bytes", static_cast<std::size_t>(peak));
    if (!read.document) {
        if (read.status != SceneReadStatus::Refused) return "text refused as if it were a file";
        return describeSceneRead(read).empty() ? "refused without a reason" : std::string();
    }
    if (!read.read() || !describeSceneRead(read).empty()) return "opened with an error";
    // Plain text is read straight from its bytes: the tree's way must open it as the same
    // document. (What the straight read gives up on goes the tree's way, refusals too.)
    const SceneReadResult tree = readSceneTextThroughTree(text);
    if (!tree.document)
        return "read straight from the bytes, yet the tree's way refuses it: " + describeSceneRead(tree);
    if (!sameDocument(*read.document, *tree.document)) return "read straight from the bytes as another document";

    std::string broken = sceneInvariants(*read.document);
    if (!broken.empty()) return broken;
    // Whatever opens passes the save's check, and saves to a file that opens as the same
    // scene and saves the same bytes.
    const std::string refusal = checkSceneDocument(*read.document);
    if (!refusal.empty()) return "what was opened the save refuses: " + refusal;
    const std::string written = writeSceneText(*read.document);
    const SceneReadResult again = readSceneText(written);
    if (!again.document) return "what was written is refused: " + describeSceneRead(again);
    if (!sameScene(*read.document, *again.document)) return "what was written opens as another scene";
    if (writeSceneText(*again.document) != written) return "saving again gives other bytes";
    return std::string();
}
