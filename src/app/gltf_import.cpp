/*
 * Turns a glTF model that has been read into scene objects, and words its summary and warnings.
 * uploadNextGltfMesh is called until it returns true; gltfMeshRecords then makes a library record
 * for each uploaded mesh, with its parts and textures, and gltfObjectsOf places an object for each
 * node that shows one. The steps are tied together by position: entry i of the model's meshes, the
 * uploaded handles, the bounds and the records all mean the same mesh.
 */
#include "app/gltf_import.h"

#include "app/load_messages.h"
#include "app/messages.h"
#include "app/pick_builds.h"
#include "gl/texture.h"

namespace {

// The model's images as textures, uploaded the first time a part asks for one.
class GltfTextures {
public:
    GltfTextures(Scene& scene, std::vector<GltfImage>& images) : scene_(scene), images_(images) {
        textures_.resize(images.size());
        tried_.resize(images.size(), false);
    }

    // Gives null for an index outside the images, which covers a material without a texture, and
    // for an image that has no pixels or fails to upload.
    TextureRef of(int image) {
        if (image < 0 || static_cast<std::size_t>(image) >= images_.size()) return nullptr;
        const auto at = static_cast<std::size_t>(image);
        if (tried_[at]) return textures_[at];
        // Marked before the attempt, so an image that fails is not tried again for each further
        // part using it; those parts get the null still in textures_.
        tried_[at] = true;
        GltfImage& source = images_[at];
        if (!source.pixels.hasPixels()) return nullptr;
        const Texture2D texture = uploadTexture2D(source.pixels);
        if (!texture.valid()) return nullptr;
        TextureAsset asset;
        asset.handle = texture;
        asset.name = source.name;
        asset.translucent = hasTranslucentPixels(source.pixels);
        // The pixels are freed once they are on the GL, so the translucency test has to come
        // before this. Later requests return at the tried_ check and do not need them.
        source.pixels.rgba.reset();
        // No file of its own to be found again by, nor saved as: it is the model's.
        textures_[at] = scene_.textures.add(std::move(asset));
        return textures_[at];
    }

private:
    Scene& scene_;
    std::vector<GltfImage>& images_;
    std::vector<TextureRef> textures_;
    std::vector<bool> tried_;
};

MeshPart partOf(const GltfMeshPart& read, const std::vector<GltfMaterial>& materials, GltfTextures& textures) {
    MeshPart part;
    part.firstIndex = read.firstIndex;
    part.indexCount = read.indexCount;
    part.hasMaterial = true; // glTF's default material is white
    // A part with no usable material index keeps the default colour and no texture, yet still
    // counts as having a material.
    if (read.material < 0 || static_cast<std::size_t>(read.material) >= materials.size()) return part;
    const GltfMaterial& material = materials[static_cast<std::size_t>(read.material)];
    part.color = material.baseColor;
    // Only a blended material is see-through; the others ignore their alpha.
    if (material.alphaMode != GltfAlphaMode::Blend) part.color.a = 1.0f;
    part.texture = textures.of(material.baseColorTexture);
    return part;
}

} // namespace

std::vector<MeshRef> gltfMeshRecords(Scene& scene, LoadResult& read, const std::vector<Mesh>& meshes,
                                     const ResolvedFile& file, const std::string& name) {
    GltfScene& gltf = read.gltf;
    // One cache serves the whole model, so an image used by several meshes becomes a single
    // texture. It refers to the model's images and empties them as it uploads.
    GltfTextures textures(scene, gltf.images);
    std::vector<MeshRef> records;
    // Stops at the shorter of the two lists, so a mesh without an uploaded handle gets no record.
    for (std::size_t i = 0; i < gltf.meshes.size() && i < meshes.size(); ++i) {
        MeshAsset asset;
        asset.handle = meshes[i];
        asset.name = gltf.meshes[i].name.empty() ? name : gltf.meshes[i].name;
        asset.reference = file.sourcePath;
        asset.bounds = i < read.gltfBounds.size() ? read.gltfBounds[i] : Bounds{};
        asset.fileMesh = static_cast<int>(i);
        // Uploaded from a copy, so the positions and triangles are still here for picking.
        asset.pick = pickShapeBuiltAside(gltf.meshes[i].geometry);
        for (const GltfMeshPart& part : gltf.meshes[i].parts)
            asset.parts.push_back(partOf(part, gltf.materials, textures));
        records.push_back(scene.meshes.add(std::move(asset)));
    }
    return records;
}

std::vector<SceneObject> gltfObjectsOf(const LoadResult& read, const std::vector<MeshRef>& records) {
    std::vector<SceneObject> objects;
    for (const GltfObject& node : read.gltf.objects) {
        // A node whose mesh index has no record is passed over. Nodes with the same index share
        // one record: two nodes on mesh 0 make two objects and no second copy of the mesh.
        if (node.mesh < 0 || static_cast<std::size_t>(node.mesh) >= records.size()) continue;
        SceneObject object;
        object.mesh = records[static_cast<std::size_t>(node.mesh)];
        object.name = node.name;
        object.translation = node.transform.translation;
        object.rotation = node.transform.rotationDegrees;
        object.scale = node.transform.scale;
        objects.push_back(std::move(object));
    }
    return objects;
}

std::vector<SceneObject> gltfObjects(Scene& scene, LoadResult& read, const std::vector<Mesh>& meshes,
                                     const ResolvedFile& file, const std::string& name) {
    return gltfObjectsOf(read, gltfMeshRecords(scene, read, meshes, file, name));
}

std::string gltfSummary(const LoadResult& read) {
    // Triangles are counted per node, as shown in the scene, not per mesh: a mesh with 12 of them,
    // shown by three nodes, adds 36.
    std::size_t triangles = 0;
    for (const GltfObject& node : read.gltf.objects)
        triangles += read.gltf.meshes[static_cast<std::size_t>(node.mesh)].geometry.faces.read;
    std::string summary = plural(read.gltf.objects.size(), "object") + ", " + plural(triangles, "triangle");
    const std::string skipped = describeGltfSkipped(read.gltf);
    if (!skipped.empty()) summary += "; " + skipped;
    return summary;
}

void reportGltfWarnings(const std::string& path, const LoadResult& read) {
    for (const std::string& warning : read.gltf.warnings)
        postMessage(MessageKind::Warning, "Loaded " + path + ": " + warning);
    if (read.gltf.skipped.objectsWithoutTriangles > 0)
        postMessage(MessageKind::Warning, "Loaded " + path + ": " +
                                              plural(read.gltf.skipped.objectsWithoutTriangles, "mesh node") +
                                              " without triangles left out");
}

// The size of uploaded is also the position of the next mesh, so the caller starts with an empty
// vector and leaves it alone between calls. With three meshes the calls return false, false, true;
// with none the first returns true and uploads nothing. A call after the end changes nothing and
// returns true again.
bool uploadNextGltfMesh(LoadResult& read, std::vector<Mesh>& uploaded) {
    std::vector<GltfMesh>& meshes = read.gltf.meshes;
    if (uploaded.size() < meshes.size()) uploaded.push_back(uploadObjMesh(meshes[uploaded.size()].geometry));
    return uploaded.size() == meshes.size();
}
