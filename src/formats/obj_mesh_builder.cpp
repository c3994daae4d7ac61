/*
 * Builds the mesh from a file's statements, with faces first held as fans of triangles and those
 * that need another split corrected afterwards. FaceShaper works out these corrections as patches
 * without touching the mesh, and applyShapes writes them into the index list while it is still in
 * file order. finish then settles texcoords and normals, groups the triangles by material and
 * moves the result out, so it comes last. During reading, anticipate and upcomingWrites use the
 * growth rate of each array to reserve room and to tell which memory will be written next.
 */
#include "formats/obj_mesh_builder.h"

#include <algorithm>
#include <new>
#include <utility>

#include "formats/freed_memory.h"
#include "formats/mesh_normals.h"

namespace obj_reader {

// A face record is its first index, its corner count n and n vertex numbers, with 3 * n floats for
// it in corners. A patch starts with the same two words, then holds 3 * (n - 2) vertex numbers: a
// five-cornered face takes 7 words in the record and 11 in the patch.
void FaceShaper::shape(const DeferredShapes& faces, ShapePatches& patches) {
    const std::uint32_t* face = faces.faces.data();
    const std::uint32_t* const end = face + faces.faces.size();
    const float* corners = faces.corners.data();
    while (face < end) {
        const std::uint32_t first_index = face[0];
        const std::uint32_t n = face[1];
        const std::uint32_t* const vertices = face + 2;
        triangles_.clear();
        // The convex and the fanned come out as the fan, which the mesh already holds.
        if (triangulator_.triangulate(corners, n, triangles_) == FaceShape::Shaped) {
            patches.push_back(first_index);
            patches.push_back(n);
            // The triangulator numbers corners within the face, while the index list needs mesh
            // vertices.
            for (const std::uint32_t corner : triangles_) patches.push_back(vertices[corner]);
        }
        // Both pointers move on for unpatched faces too, or the next record would be paired with
        // the wrong corners.
        face = vertices + n;
        corners += 3 * std::size_t{n};
    }
}

void MeshBuilder::applyShapes(const ShapePatches& patches) {
    for (std::size_t at = 0; at < patches.size();) {
        const std::uint32_t first_index = patches[at];
        const std::size_t indices = 3 * (std::size_t{patches[at + 1]} - 2);
        // The new triangles take exactly the fan's place, so the index list keeps its length and
        // the firstIndex of every material run stays right.
        std::copy_n(&patches[at + 2], indices, &out_.indices[first_index]);
        at += 2 + indices;
    }
}

ObjGeometry MeshBuilder::finish() {
    // The arrays are parallel, so one with gaps is dropped whole. This comes before
    // computeNormals, which passes the texcoords on.
    if (!everyVertexHasTexcoord_) out_.texcoords.clear();
    if (!everyVertexHasNormal_) {
        out_.normals.clear();
        if (options_.computeNormals && !(options_.stopRequested && options_.stopRequested())) computeNormals();
    }
    // After the normals, which are then summed in file order as without materials.
    if (usedMaterials_) groupByMaterial();
    return std::move(out_);
}

// A new name ends the current run, but only a new id restarts vertex reuse. Names that no library
// read so far defines share the id -1, so going from one to another separates their triangles
// without duplicating vertices.
void MeshBuilder::useMaterial(std::string_view name) {
    usedMaterials_ = true;
    if (name != materialName_) {
        materialName_.assign(name.data(), name.size());
        inMaterialRun_ = false;
    }
    const auto found = materialIds_.find(materialName_);
    const int material_id = found == materialIds_.end() ? -1 : found->second;
    if (material_id == material_) return;
    material_ = material_id;
    firstReusableVertex_ = static_cast<std::uint32_t>(out_.vertexCount());
}

// An absolute name, or any name when no folder is set, is used as it stands. The test for an empty
// name must come before front(), which needs a character.
std::string MeshBuilder::libraryPath(const std::string& name) const {
    if (options_.materialFolder.empty() || (!name.empty() && name.front() == '/')) return name;
    return options_.materialFolder + "/" + name;
}

void MeshBuilder::addMaterialLibraryLine(const std::vector<std::string>& names) {
    bool loaded = false;
    for (const std::string& name : names) {
        if (!name.empty()) out_.materialLibraries.push_back(name);
        if (loaded || loadedLibraries_.count(name) != 0) continue;
        if (libraryReader_.read(libraryPath(name), materialIds_)) {
            loadedLibraries_.insert(name);
            loaded = true;
        }
    }
}

// Must run before the run's first index is appended, since the present length of the index list
// becomes its start. Groups are numbered by first use, and a known name keeps its number.
void MeshBuilder::startMaterialRun() {
    inMaterialRun_ = true;
    const auto [found, added] =
        groupOfMaterial_.emplace(materialName_, static_cast<std::uint32_t>(groupMaterials_.size()));
    if (added) groupMaterials_.push_back(materialName_);
    const std::uint32_t group = found->second;
    // Coming back to the material of the last recorded run just continues that run, which also
    // keeps the run count down for the shortcut in groupByMaterial.
    if (!materialRuns_.empty() && materialRuns_.back().group == group) return;
    materialRuns_.push_back(MaterialRun{group, static_cast<std::uint32_t>(out_.indices.size())});
}

// With runs a [0, 6), b [6, 9) and a [9, 12), group a gets 9 indices from 0 and b gets 3 from 9.
// The second run of a is then copied to [6, 9), right behind the first.
void MeshBuilder::groupByMaterial() {
    std::vector<std::uint32_t>& indices = out_.indices;
    const std::size_t groups = groupMaterials_.size();
    // Where each run ends, and how many indices each group holds.
    std::vector<std::uint32_t> run_end(materialRuns_.size());
    std::vector<std::uint32_t> group_size(groups, 0);
    for (std::size_t r = 0; r < materialRuns_.size(); ++r) {
        run_end[r] =
            r + 1 < materialRuns_.size() ? materialRuns_[r + 1].firstIndex : static_cast<std::uint32_t>(indices.size());
        group_size[materialRuns_[r].group] += run_end[r] - materialRuns_[r].firstIndex;
    }
    std::vector<std::uint32_t> group_start(groups, 0);
    for (std::size_t g = 1; g < groups; ++g) group_start[g] = group_start[g - 1] + group_size[g - 1];
    for (std::size_t g = 0; g < groups; ++g)
        out_.materialGroups.push_back(ObjMaterialGroup{groupMaterials_[g], group_start[g], group_size[g]});
    // Runs of one group apart from each other: the triangles are copied into group order,
    // which holds the indices twice for a moment. Files that keep each material's faces
    // together (most exporters write them so) have one run per group and need no copy.
    if (materialRuns_.size() == groups) return;
    std::vector<std::uint32_t> grouped(indices.size());
    std::vector<std::uint32_t> next = group_start;
    for (std::size_t r = 0; r < materialRuns_.size(); ++r) {
        const MaterialRun& run = materialRuns_[r];
        std::copy(indices.begin() + run.firstIndex, indices.begin() + run_end[r], grouped.begin() + next[run.group]);
        // Moving the group's write position on keeps its runs in file order.
        next[run.group] += run_end[r] - run.firstIndex;
    }
    indices.swap(grouped);
}

void MeshBuilder::anticipate(std::uint64_t bytes_read, std::uint64_t bytes_total, std::uint64_t next_bytes) {
    if (bytes_total <= bytes_read) return;
    // Reserving is only a help: a failed reserve leaves the array as it was, so reading goes on
    // and the array grows as it is filled.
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
        // finish clears these two arrays once a vertex lacks its value, so room for them would be
        // wasted.
        if (everyVertexHasTexcoord_) anticipateGrowth(out_.texcoords, growth_[8], at);
        if (everyVertexHasNormal_) anticipateGrowth(out_.normals, growth_[9], at);
        anticipateGrowth(out_.indices, growth_[10], at);
    } catch (const std::bad_alloc&) {
    }
}

// The slot numbers must match those in anticipate, which records in growth_ where each array was
// last seen empty. The total is 0 because upcomingWrite does not use it.
void MeshBuilder::upcomingWrites(std::uint64_t bytes_read, std::uint64_t ahead_bytes, std::vector<MemorySpan>& spans) {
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

void MeshBuilder::computeNormals() {
    const std::size_t points = newestVertexOfPosition_.size();
    // The limit on points keeps the casts to 32 bits below exact.
    if (out_.indices.empty() || points >= kNone) return;
    std::vector<std::uint32_t> vertex_point(out_.vertexCount());
    for (std::size_t p = 0; p < points; ++p) {
        // Each position heads a chain of its vertices, newest first: if position 4 leads to vertex
        // 7 and that to vertex 2, both get point 4.
        for (std::uint32_t v = newestVertexOfPosition_[p]; v != kNone; v = olderVertexOfPosition_[v])
            vertex_point[v] = static_cast<std::uint32_t>(p);
    }
    // What only the reading needed goes before the normals take their memory.
    // Swapped with empty vectors: "= {}" would assign an empty list, which keeps
    // the capacity (about 19 MB held through the normals of a 50 MB file).
    for (std::vector<float>* values : {&positions_, &texcoords_, &normals_, &faceCorners_})
        std::vector<float>().swap(*values);
    // The chains may go only now that vertex_point is filled.
    for (std::vector<std::uint32_t>* values :
         {&newestVertexOfPosition_, &olderVertexOfPosition_, &vertexTexcoord_.values(), &vertexNormal_.values(),
          &faceVertices_, &faceTriangles_})
        std::vector<std::uint32_t>().swap(*values);
    deferred_ = DeferredShapes();
    // Freed blocks below malloc's mmap threshold stay with the process; giving them
    // back keeps the load's peak at what it holds, not what it held.
    giveFreedHeapBack();
    computeCreasedNormals(out_.positions, out_.texcoords, out_.indices, vertex_point,
                          static_cast<std::uint32_t>(points), out_.normals);
}

// Measures growth from where the array was last seen empty, so a late start does not dilute the
// rate. With 1000 values since byte 2000, at byte 4000 of 10000, the rate is 0.5 and the expected
// size 1000 + 0.5 * 6000 * 1.05 = 4150.
template <typename T>
void MeshBuilder::anticipateGrowth(std::vector<T>& values, std::uint64_t& empty_until, const Progress& at) {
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
    // At least doubling the capacity keeps repeated low guesses from causing many small
    // reallocations.
    values.reserve(static_cast<std::size_t>(std::max({expected, at_least, 2.0 * values.capacity()})));
}

// Offers only whole pages of spare capacity: with 4096-byte pages, a write from address 10000 to
// 20000 gives [12288, 16384). Rounding inwards leaves out the page that still holds values in use.
template <typename T>
void MeshBuilder::upcomingWrite(const std::vector<T>& values, int which, const Progress& at,
                                std::vector<MemorySpan>& spans) {
    // Also keeps the unsigned difference below from being zero or wrapping round.
    if (values.empty() || at.read <= growth_[which]) return;
    const double per_byte = static_cast<double>(values.size()) / static_cast<double>(at.read - growth_[which]);
    const std::size_t wanted =
        std::min(values.capacity(), values.size() + static_cast<std::size_t>(per_byte * static_cast<double>(at.next)));
    const T* const data = values.data();
    const auto start = reinterpret_cast<std::uintptr_t>(data + values.size());
    const auto end = reinterpret_cast<std::uintptr_t>(data + wanted);
    // Pages already handed out for this buffer are not handed out again.
    if (offeredBuffer_[which] != values.data()) {
        // A changed address means the array was reallocated, so what was offered of the old buffer
        // no longer counts.
        offeredBuffer_[which] = values.data();
        offeredUntil_[which] = 0;
    }
    const std::uintptr_t from = std::max(roundUpToPage(start), offeredUntil_[which]);
    const std::uintptr_t to = end & ~(kPageBytes - 1);
    if (to <= from) return;
    spans.push_back(MemorySpan{reinterpret_cast<void*>(from), to - from});
    offeredUntil_[which] = to;
}

// The mask needs a page size that is a power of two; an address already on a page boundary stays
// put.
std::uintptr_t MeshBuilder::roundUpToPage(std::uintptr_t address) {
    return (address + kPageBytes - 1) & ~(kPageBytes - 1);
}

} // namespace obj_reader
