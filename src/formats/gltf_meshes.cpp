/*
 * Turns one mesh of a parsed glTF model into a single indexed triangle geometry plus a list of
 * index ranges by material. MeshBuilder first checks the accessors of the primitives, then settles
 * which attributes the mesh has, and only then appends, because the primitives must all write the
 * same vertex layout. A primitive with usable normals of its own is copied straight in, and later
 * ones may share its vertices; the others are built apart in a second builder and joined on.
 * Memory is drawn from a byte budget that belongs to the caller. The first failure ends the build
 * with a verdict naming the primitive.
 */
#include "formats/gltf_meshes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>

#include "formats/gltf_accessors.h"
#include "formats/mesh_normals.h"

namespace gltf_reader {

namespace {

// A primitive's accessors, checked.
struct PrimitiveViews {
    int number = 0; // within its mesh, for messages
    int material = -1;
    // The accessor numbers serve twice: -1 marks an absent attribute (or, for positions, a skipped
    // primitive), and the three together are the key by which primitives share vertices.
    int positionAccessor = -1;
    int normalAccessor = -1;
    int texcoordAccessor = -1;
    AccessorView positions;
    AccessorView normals;
    AccessorView texcoords;
    AccessorView indices;
    bool hasIndices = false;
};

// Gives the accessor's number, or -1 when the primitive lacks the attribute.
int attributeOf(const tinygltf::Primitive& primitive, const char* name) {
    const auto found = primitive.attributes.find(name);
    return found == primitive.attributes.end() ? -1 : found->second;
}

bool allFinite(const float* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// The position of each vertex as a point: vertices at bit-identical positions are one
// point, so computed normals smooth across the seams a file splits its vertices at.
std::uint32_t pointsOf(const std::vector<float>& positions, std::vector<std::uint32_t>& vertex_point) {
    struct Key {
        std::uint32_t x, y, z;
        bool operator==(const Key& other) const { return x == other.x && y == other.y && z == other.z; }
    };
    struct Hash {
        std::size_t operator()(const Key& key) const {
            // Collisions only cost time, since Key's equality compares all three coordinates.
            return (std::size_t{key.x} * 73856093u) ^ (std::size_t{key.y} * 19349663u) ^
                   (std::size_t{key.z} * 83492791u);
        }
    };
    const std::size_t count = positions.size() / 3;
    std::unordered_map<Key, std::uint32_t, Hash> points;
    points.reserve(count);
    vertex_point.resize(count);
    for (std::size_t v = 0; v < count; ++v) {
        Key key{};
        // The bits are copied out instead of comparing floats, so that only identical positions
        // join, with no tolerance.
        std::memcpy(&key.x, &positions[3 * v], 4);
        std::memcpy(&key.y, &positions[3 * v + 1], 4);
        std::memcpy(&key.z, &positions[3 * v + 2], 4);
        // -0 and 0 are one place.
        for (std::uint32_t* bits : {&key.x, &key.y, &key.z})
            if (*bits == 0x80000000u) *bits = 0;
        // The size is read before the insertion, so a new position gets the next free number and a
        // known one keeps its own: positions A, B, A give 0, 1, 0 and a return value of 2.
        vertex_point[v] = points.emplace(key, static_cast<std::uint32_t>(points.size())).first->second;
    }
    return static_cast<std::uint32_t>(points.size());
}

// Builds one mesh and is then done with. The budget, mesh, counters and warnings are held by
// reference, so they must outlive the builder, and what it does to them shows at once in the
// caller.
class MeshBuilder {
public:
    MeshBuilder(const tinygltf::Model& model, int index, bool compute_normals, std::uint64_t& bytes_left,
                GltfMesh& mesh, GltfSkipped& skipped, std::vector<std::string>& warnings)
        : model_(model), index_(index), computeNormals_(compute_normals), bytesLeft_(bytes_left), mesh_(mesh),
          skipped_(skipped), warnings_(warnings) {}

    // Works in two passes over the primitives, since a later one can decide whether an earlier one
    // needs texture coordinates or loses its normals. On failure the mesh may be partly filled,
    // and its status is not set to Parsed.
    MeshVerdict build() {
        const tinygltf::Mesh& gltf = model_.meshes[static_cast<std::size_t>(index_)];
        mesh_.name = gltf.name;
        std::vector<PrimitiveViews> kept;
        for (std::size_t p = 0; p < gltf.primitives.size(); ++p) {
            PrimitiveViews views;
            views.number = static_cast<int>(p);
            // view also returns true for a primitive it skips; the position accessor tells the two
            // apart.
            if (!view(gltf.primitives[p], views)) return verdict_;
            if (views.positionAccessor >= 0) kept.push_back(std::move(views));
        }
        for (const PrimitiveViews& views : kept) {
            // One primitive with texture coordinates gives them to the whole mesh, and one without
            // normals is enough to set withoutNormals_.
            anyTexcoords_ = anyTexcoords_ || views.texcoordAccessor >= 0;
            withoutNormals_ = withoutNormals_ || views.normalAccessor < 0;
        }
        // With normals neither in the file nor computed, the mesh has none at all.
        keepNormals_ = computeNormals_ || !withoutNormals_;
        for (const PrimitiveViews& views : kept)
            if (!add(views)) return verdict_;
        mesh_.geometry.status = ObjStatus::Parsed;
        return verdict_;
    }

private:
    // Returns false in every case, so that a caller can record the reason and leave in one
    // statement.
    bool fail(GltfStatus status, const PrimitiveViews& views, const std::string& why) {
        verdict_.status = status;
        verdict_.detail =
            "primitive " + std::to_string(views.number) + " of mesh " + std::to_string(index_) + ": " + why;
        return false;
    }

    // Checks a primitive's accessors; false when the file must be refused. A primitive
    // that is skipped keeps positionAccessor at -1.
    bool view(const tinygltf::Primitive& primitive, PrimitiveViews& views) {
        // Counts each primitive looked at, including those kept; the counters further down take
        // only the skipped ones.
        ++skipped_.primitives;
        if (primitive.mode != TINYGLTF_MODE_TRIANGLES) {
            ++skipped_.notTriangles;
            return true;
        }
        const int positions = attributeOf(primitive, "POSITION");
        if (positions < 0) {
            ++skipped_.withoutPositions;
            return true;
        }
        const int normals = attributeOf(primitive, "NORMAL");
        const int texcoords = attributeOf(primitive, "TEXCOORD_0");
        // The first reason found stays in why and keeps the later accessors from being looked at.
        std::string why = viewAccessor(model_, positions, AccessorUse::Positions, views.positions);
        if (why.empty() && normals >= 0) why = viewAccessor(model_, normals, AccessorUse::Normals, views.normals);
        if (why.empty() && texcoords >= 0)
            why = viewAccessor(model_, texcoords, AccessorUse::Texcoords, views.texcoords);
        views.hasIndices = primitive.indices >= 0;
        if (why.empty() && views.hasIndices)
            why = viewAccessor(model_, primitive.indices, AccessorUse::Indices, views.indices);
        if (!why.empty()) return fail(GltfStatus::Invalid, views, why);
        // Comes after the validity checks, so an accessor found invalid refuses the file, while a
        // valid sparse one only drops its primitive.
        if (views.positions.sparse() || views.normals.sparse() || views.texcoords.sparse() || views.indices.sparse()) {
            ++skipped_.sparse;
            return true;
        }
        const std::size_t count = views.positions.count();
        // One index picks a vertex's position, normal and texture coordinates alike, so the arrays
        // must be equally long.
        if ((normals >= 0 && views.normals.count() != count) || (texcoords >= 0 && views.texcoords.count() != count))
            return fail(GltfStatus::Invalid, views, "its attributes have different counts");
        // Set only now that nothing can skip the primitive any more; the earlier returns leave it
        // at -1.
        views.positionAccessor = positions;
        views.normalAccessor = normals;
        views.texcoordAccessor = texcoords;
        views.material = primitive.material;
        // A material number past the list costs a warning, not the file: -1 stands for the default
        // material.
        if (views.material >= 0 && static_cast<std::size_t>(views.material) >= model_.materials.size()) {
            warnings_.push_back("primitive " + std::to_string(views.number) + " of mesh " + std::to_string(index_) +
                                " names no material of the file; it is drawn with the default one");
            views.material = -1;
        }
        return true;
    }

    // Takes bytes of the mesh budget; false (refusing the file) when they are not there.
    bool take(std::uint64_t bytes, const PrimitiveViews& views) {
        // Compared before subtracting, because the unsigned budget would otherwise wrap to a huge
        // value.
        if (bytes > bytesLeft_)
            return fail(GltfStatus::Refused, views,
                        "its meshes would take more memory than the editor gives a model of this size");
        bytesLeft_ -= bytes;
        return true;
    }

    // Appends one checked primitive: charges the budget first, then reuses a block of vertices or
    // adds a new one, and last records the index range.
    bool add(const PrimitiveViews& views) {
        const std::size_t vertices = views.positions.count();
        const std::size_t listed = views.hasIndices ? views.indices.count() : vertices;
        // Rounds down to whole triangles: 7 indices give 6 corners. With fewer than 3 the
        // primitive adds nothing and is charged nothing.
        const std::size_t corners = listed / 3 * 3;
        if (vertices == 0 || corners == 0) return true;
        ObjGeometry& geometry = mesh_.geometry;
        // Taken before anything is appended, as addPart needs to know where this primitive's
        // indices begin.
        const std::size_t first_index = geometry.indices.size();
        // Four bytes a float: 32 for a vertex with position, normal and texture coordinates, 12
        // for a position alone.
        const std::uint64_t vertex_bytes = 4 * (3 + (keepNormals_ ? 3 : 0) + (anyTexcoords_ ? 2 : 0));
        // Indices are charged for each primitive, even one that shares its vertices.
        if (!take(std::uint64_t{4} * corners, views)) return false;

        // Primitives that name the same three accessors differ only in indices and material, so
        // the vertices already in the mesh serve again.
        const auto key = std::make_tuple(views.positionAccessor, views.normalAccessor, views.texcoordAccessor);
        const auto shared = sharedBlocks_.find(key);
        if (shared != sharedBlocks_.end()) {
            if (!appendIndices(views, shared->second, corners)) return false;
        } else {
            // Vertex numbers are stored in 32 bits, and base must fit them too.
            if (geometry.vertexCount() + vertices > std::numeric_limits<std::uint32_t>::max())
                return fail(GltfStatus::Refused, views, "more vertices than 32-bit indices number");
            if (!take(vertex_bytes * vertices, views)) return false;
            const auto base = static_cast<std::uint32_t>(geometry.vertexCount());
            // The second branch also takes the primitives of a mesh that keeps no normals;
            // appendComputingNormals then computes none.
            const bool appended = views.normalAccessor >= 0 && keepNormals_
                                      ? appendWithNormals(views, base, corners)
                                      : appendComputingNormals(views, base, corners);
            if (!appended) return false;
        }
        geometry.faces.read += corners / 3;
        addPart(static_cast<std::uint32_t>(first_index), static_cast<std::uint32_t>(corners), views.material);
        return true;
    }

    bool appendIndices(const PrimitiveViews& views, std::uint32_t base, std::size_t corners) {
        std::vector<std::uint32_t>& indices = mesh_.geometry.indices;
        // Without an index accessor the vertices are taken in order, three to a triangle.
        if (!views.hasIndices) {
            for (std::size_t i = 0; i < corners; ++i) indices.push_back(base + static_cast<std::uint32_t>(i));
            return true;
        }
        std::uint64_t bad = 0;
        // The index accessor is held to the primitive's own vertex count, while base shifts its
        // indices to where those vertices lie in the mesh.
        if (!views.indices.appendIndices(indices, base, views.positions.count(), bad))
            return fail(GltfStatus::Invalid, views,
                        "index " + std::to_string(bad) + " is past its " + std::to_string(views.positions.count()) +
                            " vertices");
        indices.resize(indices.size() - (views.indices.count() - corners)); // a last incomplete triangle
        return true;
    }

    bool appendTexcoords(const PrimitiveViews& views, std::vector<float>& texcoords) {
        // When some primitive has texture coordinates, one without them gets zeros, so the array
        // stays at two floats a vertex for the whole mesh: 3 vertices add 6 zeros.
        if (!anyTexcoords_) return true;
        const std::size_t start = texcoords.size();
        if (views.texcoordAccessor >= 0)
            views.texcoords.appendFloats(texcoords);
        else
            texcoords.resize(start + 2 * views.positions.count(), 0.0f);
        // A bad texture coordinate becomes 0, where a bad position refuses the file.
        for (std::size_t i = start; i < texcoords.size(); ++i)
            if (!std::isfinite(texcoords[i])) texcoords[i] = 0.0f;
        return true;
    }

    bool appendPositions(const PrimitiveViews& views, std::vector<float>& positions) {
        const std::size_t start = positions.size();
        views.positions.appendFloats(positions);
        // Looks only at the floats just added; earlier primitives were checked in their turn.
        if (!allFinite(positions.data() + start, positions.size() - start))
            return fail(GltfStatus::Invalid, views, "a position that is not finite");
        return true;
    }

    // The file's normals, straight into the mesh; those of a primitive with a normal that
    // is not finite are computed instead.
    bool appendWithNormals(const PrimitiveViews& views, std::uint32_t base, std::size_t corners) {
        ObjGeometry& geometry = mesh_.geometry;
        const std::size_t normals_start = geometry.normals.size();
        // The normals go in before the rest, so falling back to computed ones has only this array
        // to undo.
        views.normals.appendFloats(geometry.normals);
        if (!allFinite(geometry.normals.data() + normals_start, geometry.normals.size() - normals_start)) {
            geometry.normals.resize(normals_start);
            return appendComputingNormals(views, base, corners);
        }
        if (!appendPositions(views, geometry.positions) || !appendTexcoords(views, geometry.texcoords)) return false;
        if (!appendIndices(views, base, corners)) return false;
        // Recorded once the vertices and indices are in. Blocks made by appendComputingNormals are
        // not recorded: their vertices may be split according to the triangles of that one
        // primitive.
        sharedBlocks_.emplace(std::make_tuple(views.positionAccessor, views.normalAccessor, views.texcoordAccessor),
                              base);
        return true;
    }

    // Normals computed for the primitive alone, as for an OBJ file without them: which
    // may split vertices at creases, so the primitive is built apart and then appended.
    bool appendComputingNormals(const PrimitiveViews& views, std::uint32_t base, std::size_t corners) {
        ObjGeometry& geometry = mesh_.geometry;
        GltfMesh alone;
        // Used for its append methods only, never for build, so anyTexcoords_, which build would
        // set, is copied over by hand.
        MeshBuilder local(model_, index_, false, bytesLeft_, alone, skipped_, warnings_);
        local.anyTexcoords_ = anyTexcoords_;
        ObjGeometry& part = alone.geometry;
        // The base is 0 here, as the indices count from the start of the part; the real base is
        // added when the part is joined on.
        if (!local.appendPositions(views, part.positions) || !local.appendTexcoords(views, part.texcoords) ||
            !local.appendIndices(views, 0, corners)) {
            // The failure was recorded in the local builder and would be lost with it.
            verdict_ = local.verdict_;
            return false;
        }
        if (keepNormals_) {
            std::vector<std::uint32_t> vertex_point;
            const std::uint32_t points = pointsOf(part.positions, vertex_point);
            // computeCreasedNormals may add vertices, and add has paid only for those of the file.
            // If 24 become 30 with texture coordinates, 6 * 32 = 192 more bytes are taken.
            const std::size_t before = part.vertexCount();
            computeCreasedNormals(part.positions, part.texcoords, part.indices, vertex_point, points, part.normals);
            // Vertices split at creases take memory too.
            const std::uint64_t vertex_bytes = 4 * (3 + 3 + (anyTexcoords_ ? 2 : 0));
            if (!take(vertex_bytes * (part.vertexCount() - before), views)) return false;
            // The limit is tested again because add tested it with the count before splitting.
            if (geometry.vertexCount() + part.vertexCount() > std::numeric_limits<std::uint32_t>::max())
                return fail(GltfStatus::Refused, views, "more vertices than 32-bit indices number");
        }
        geometry.positions.insert(geometry.positions.end(), part.positions.begin(), part.positions.end());
        // Inserts nothing when the mesh keeps no normals, as part.normals is then still empty.
        geometry.normals.insert(geometry.normals.end(), part.normals.begin(), part.normals.end());
        geometry.texcoords.insert(geometry.texcoords.end(), part.texcoords.begin(), part.texcoords.end());
        // With base 100, the part's index 2 becomes 102.
        for (const std::uint32_t index : part.indices) geometry.indices.push_back(base + index);
        return true;
    }

    void addPart(std::uint32_t first, std::uint32_t count, int material) {
        std::vector<GltfMeshPart>& parts = mesh_.parts;
        // A primitive that follows on directly with the same material lengthens the last part:
        // indices 0 to 5 and then 3 more from 6 become one part of 9.
        if (!parts.empty() && parts.back().material == material &&
            parts.back().firstIndex + parts.back().indexCount == first) {
            parts.back().indexCount += count;
            return;
        }
        parts.push_back(GltfMeshPart{first, count, material});
    }

    const tinygltf::Model& model_;
    int index_;
    bool computeNormals_;
    // The caller's own counter: what is taken here stays taken after the builder is gone.
    std::uint64_t& bytesLeft_;
    GltfMesh& mesh_;
    GltfSkipped& skipped_;
    std::vector<std::string>& warnings_;
    MeshVerdict verdict_;
    bool anyTexcoords_ = false;
    bool withoutNormals_ = false;
    bool keepNormals_ = true;
    // From the position, normal and texture coordinate accessors to the first vertex of the block
    // built from them.
    std::map<std::tuple<int, int, int>, std::uint32_t> sharedBlocks_;
};

} // namespace

// index must name a mesh of the model, as build uses it without a check. bytes_left is lowered by
// what the mesh takes, so passing the same counter again makes several meshes share one budget.
MeshVerdict buildMesh(const tinygltf::Model& model, int index, bool compute_normals, std::uint64_t& bytes_left,
                      GltfMesh& mesh, GltfSkipped& skipped, std::vector<std::string>& warnings) {
    return MeshBuilder(model, index, compute_normals, bytes_left, mesh, skipped, warnings).build();
}

} // namespace gltf_reader
