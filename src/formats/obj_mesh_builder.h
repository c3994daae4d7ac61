#pragma once

// The mesh an OBJ parse builds from the statements of the text, vertex by vertex. Part
// of the OBJ reader (obj_parser.h). What runs per vertex and per face is defined here, in
// the class, so the scan on one thread and the replay of the threaded one both get it
// inlined; what runs once per parse, per batch or per material is in
// obj_mesh_builder.cpp.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/obj_geometry.h"
#include "formats/obj_material_library.h"
#include "formats/obj_parse_options.h"
#include "formats/obj_statements.h"
#include "formats/polygon_triangulation.h"

namespace obj_reader {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Appends a few values one by one: inserting a range of three floats costs a call of
// memmove each time, which adds up over millions of vertices.
template <typename T>
void appendValues(std::vector<T>& values, std::initializer_list<T> more) {
    for (const T value : more) values.push_back(value);
}

// Turns a raw OBJ index (1-based, negative counting back from the newest element, 0 for
// none) into a 0-based index below count, or kNone when it names nothing that exists.
inline std::uint32_t resolveIndex(int raw, std::size_t count) {
    const std::int64_t resolved = raw > 0 ? std::int64_t{raw} - 1 : static_cast<std::int64_t>(count) + raw;
    if (raw == 0 || resolved < 0 || resolved >= static_cast<std::int64_t>(count)) return kNone;
    return static_cast<std::uint32_t>(resolved);
}

inline bool allFinite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float value) { return std::isfinite(value); });
}

inline bool allFinite(const std::vector<float>& values, std::size_t width, std::uint32_t index) {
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

// Faces of more than three corners built without their shape (MeshBuilder::deferShapes),
// for another thread to shape.
struct DeferredShapes {
    // Per face: where its triangles start in the mesh's indices, its corner count n and
    // its n vertices.
    std::vector<std::uint32_t> faces;
    std::vector<float> corners; // per face: its corners' positions, x, y, z each

    bool empty() const { return faces.empty(); }
    void clear() {
        faces.clear();
        corners.clear();
    }
};

// The triangles of deferred faces whose shape is not their fan: per face where its
// triangles start, its corner count n, then its 3 (n - 2) vertex indices.
using ShapePatches = std::vector<std::uint32_t>;

// Shapes deferred faces as MeshBuilder::addFace would have; one per thread, as it keeps
// the triangulator's scratch memory from batch to batch.
class FaceShaper {
public:
    // Appends to patches the faces whose true shape differs from their fan.
    void shape(const DeferredShapes& faces, ShapePatches& patches);

private:
    PolygonTriangulator triangulator_;
    std::vector<std::uint32_t> triangles_;
};

// Builds the mesh from the statements of the text: a statement sink (obj_statements.h).
// Vertices are found again through a chain per position (newest first) instead of a hash
// map: a position is shared by only a few corner triples, and the chain costs two
// integers per vertex. The chains also say which vertices stand at one position when
// normals are computed.
class MeshBuilder {
public:
    explicit MeshBuilder(const ObjParseOptions& options) : options_(options) {}

    ObjGeometry finish();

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

    void addFace(const ObjCorner* corners, int count) {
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
        // Sized, then filled in place: a push_back per corner reloads the vector's ends.
        faceVertices_.resize(faceKeys_.size());
        for (std::size_t k = 0; k < faceKeys_.size(); ++k) faceVertices_[k] = vertexFor(faceKeys_[k]);
        if (!inMaterialRun_) startMaterialRun();
        if (count == 3) {
            for (const std::uint32_t vertex : faceVertices_) out_.indices.push_back(vertex);
            return;
        }
        if (options_.trueShapes && !deferringShapes_) {
            // Sized once and filled in place: a ranged insert per corner cost as much
            // as the quad's whole convexity test.
            faceCorners_.resize(3 * faceKeys_.size());
            for (std::size_t k = 0; k < faceKeys_.size(); ++k)
                std::copy_n(&positions_[3 * std::size_t{faceKeys_[k].position}], 3, &faceCorners_[3 * k]);
            faceTriangles_.clear();
            triangulator_.triangulate(faceCorners_.data(), faceKeys_.size(), faceTriangles_);
            for (const std::uint32_t corner : faceTriangles_) out_.indices.push_back(faceVertices_[corner]);
            return;
        }
        if (options_.trueShapes && faceKeys_.size() <= kMaxShapedCorners) deferShape();
        appendFanOfFace();
    }

    // From now on faces of more than three corners are written as their fan and kept for
    // takeDeferredShapes, so that another thread can decide their shapes (FaceShaper)
    // while this one reads on: on a file of quads the shapes were a fifth of the building
    // thread's work. Their true shapes go in with applyShapes before finish().
    void deferShapes() { deferringShapes_ = true; }

    // Hands the faces deferred since the last call over in faces, whose room (emptied)
    // the builder keeps for the next ones.
    void takeDeferredShapes(DeferredShapes& faces) {
        faces.clear();
        std::swap(faces, deferred_);
    }

    // Writes the triangles of faces shaped elsewhere over their fans.
    void applyShapes(const ShapePatches& patches);

    // Makes room for what the rest of the text will likely add, judged by what the text
    // read so far added, with room for at least next_bytes more at that rate: each
    // array grows once or twice instead of doubling some twenty times, and every
    // doubling copies the array and faults in fresh pages. Room reserved and never used
    // costs address space only. Best effort: an allocation that fails leaves it at that.
    void anticipate(std::uint64_t bytes_read, std::uint64_t bytes_total, std::uint64_t next_bytes);

    // Memory that will soon be written: what ahead_bytes more of text will add to each
    // array at the rate anticipate() measured, within the room reserved, in whole pages
    // not handed out before. Another thread can fault those pages in (see ParallelLoad in
    // obj_threaded_parse.cpp).
    void upcomingWrites(std::uint64_t bytes_read, std::uint64_t ahead_bytes, std::vector<MemorySpan>& spans);

    // A change of material that a library read before defines, or from one, restarts
    // vertex reuse; any name starts a run of the material groups (ObjGeometry).
    void useMaterial(std::string_view name);

    // The names of one `mtllib` line, tried in turn until one is read; one read before is
    // passed over.
    void addMaterialLibraryLine(const std::vector<std::string>& names);

private:
    // Where the library of that name is looked for (ObjParseOptions::materialFolder).
    std::string libraryPath(const std::string& name) const;

    // Fills faceKeys_, or says why the face cannot be drawn: a corner without a valid
    // position, or vertex numbers past what 32-bit indices hold.
    FaceFault resolveCorners(const ObjCorner* corners, int count) {
        if (out_.vertexCount() + static_cast<std::size_t>(count) >= kNone) return FaceFault::TooManyVertices;
        faceKeys_.resize(static_cast<std::size_t>(count));
        // Read once per face: the vectors' growth elsewhere in the face, which the compiler
        // cannot see into from here, would otherwise have them reloaded every corner.
        const std::size_t positions = newestVertexOfPosition_.size();
        const std::size_t texcoords = texcoords_.size() / 2;
        const std::size_t normals = normals_.size() / 3;
        for (int i = 0; i < count; ++i) {
            CornerKey key{resolveIndex(corners[i].position, positions), resolveIndex(corners[i].texcoord, texcoords),
                          resolveIndex(corners[i].normal, normals)};
            // "1e999" reads as infinity: such a corner has no place to be drawn at, and
            // no usable texture coordinate or normal.
            if (key.position == kNone) return FaceFault::MissingPosition;
            if (nonFinitePositions_ && !allFinite(positions_, 3, key.position)) return FaceFault::NonFinitePosition;
            if (nonFiniteTexcoords_ && key.texcoord != kNone && !allFinite(texcoords_, 2, key.texcoord))
                key.texcoord = kNone;
            if (nonFiniteNormals_ && key.normal != kNone && !allFinite(normals_, 3, key.normal)) key.normal = kNone;
            faceKeys_[static_cast<std::size_t>(i)] = key;
        }
        return FaceFault::None;
    }

    // Keeps the face just resolved for its shape to be decided elsewhere.
    void deferShape() {
        const std::size_t n = faceKeys_.size();
        std::vector<std::uint32_t>& faces = deferred_.faces;
        faces.push_back(static_cast<std::uint32_t>(out_.indices.size()));
        faces.push_back(static_cast<std::uint32_t>(n));
        for (std::size_t k = 0; k < n; ++k) faces.push_back(faceVertices_[k]);
        for (std::size_t k = 0; k < n; ++k) {
            const float* position = &positions_[3 * std::size_t{faceKeys_[k].position}];
            appendValues(deferred_.corners, {position[0], position[1], position[2]});
        }
    }

    // The face's fan (appendFan) straight into the mesh.
    void appendFanOfFace() {
        std::vector<std::uint32_t>& indices = out_.indices;
        const std::uint32_t* const vertices = faceVertices_.data();
        const std::size_t n = faceVertices_.size();
        for (std::size_t k = 2; k < n; ++k) appendValues(indices, {vertices[0], vertices[k - 1], vertices[k]});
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
    void computeNormals();

    struct Progress {
        std::uint64_t read, total, next; // bytes of text
    };

    // The text read when an array was last seen empty: its rate of growth is measured
    // from there, so arrays that start late (the faces after all the vertices) are not
    // judged by text that added nothing to them.
    template <typename T>
    static void anticipateGrowth(std::vector<T>& values, std::uint64_t& empty_until, const Progress& at);

    template <typename T>
    void upcomingWrite(const std::vector<T>& values, int which, const Progress& at, std::vector<MemorySpan>& spans);

    static std::uintptr_t roundUpToPage(std::uintptr_t address);

    // The triangles from here on are of the material in force.
    void startMaterialRun();
    // The triangles put in their material groups, each group's runs in file order.
    void groupByMaterial();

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
    int material_ = -1; // the id the libraries give the material in force, -1 for none

    MaterialLibraryReader libraryReader_;
    std::map<std::string, int> materialIds_;
    std::set<std::string> loadedLibraries_;

    // The material groups: a run of triangles starts where the material in force
    // differs from the one before. Groups are numbered in order of first use.
    struct MaterialRun {
        std::uint32_t group;
        std::uint32_t firstIndex;
    };
    bool usedMaterials_ = false; // whether a `usemtl` line came
    std::string materialName_;   // in force
    bool inMaterialRun_ = false; // whether the last run is of materialName_
    std::vector<MaterialRun> materialRuns_;
    std::vector<std::string> groupMaterials_;
    std::unordered_map<std::string, std::uint32_t> groupOfMaterial_;
    // Whether any value read so far is infinite or NaN: until one is, no corner's values
    // need looking at again (that look was 4-6% of the building thread's work).
    bool nonFinitePositions_ = false;
    bool nonFiniteTexcoords_ = false;
    bool nonFiniteNormals_ = false;

    bool everyVertexHasTexcoord_ = true;
    bool everyVertexHasNormal_ = true;

    std::vector<CornerKey> faceKeys_;
    std::vector<std::uint32_t> faceVertices_;
    std::vector<float> faceCorners_;           // the face's positions, for its shape
    std::vector<std::uint32_t> faceTriangles_; // corner numbers, three per triangle
    PolygonTriangulator triangulator_;
    bool deferringShapes_ = false;
    DeferredShapes deferred_;
    ObjGeometry out_;
};

} // namespace obj_reader
