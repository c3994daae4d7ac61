/*
 * Exports a scene as one binary glTF file in three steps: gather, encode, save. gltfExportOf walks
 * the objects and, through one shared index, reads meshes and textures back from the GL as they
 * are first met, so objects refer to them by position. exportSceneGltf passes the gathered data to
 * writeGlb and saves the resulting pieces atomically. A failure to encode or to save ends the
 * export with an error message and false.
 */
#include "app/gltf_export.h"

#include <unordered_map>

#include "app/load_messages.h"
#include "app/messages.h"
#include "formats/atomic_file.h"
#include "gl/read_back.h"

namespace {

// Gives each mesh and texture record one entry of the export, the first time it is met.
class ExportIndex {
public:
    explicit ExportIndex(GltfExportData& data) : data_(data) {}

    int meshOf(const MeshAsset& mesh) {
        // The entry offered is the next free position, so the third distinct mesh gets 2. For a
        // mesh already known, emplace changes nothing and found holds its earlier position. The
        // position stays right only while each new key is followed by exactly one push_back to the
        // scene's list.
        const auto [found, added] = meshes_.emplace(&mesh, static_cast<int>(data_.scene.meshes.size()));
        if (added) {
            // Held by unique_ptr so that the raw pointer stored in the scene entry stays valid
            // when the vector grows or data is moved.
            data_.geometries.push_back(std::make_unique<ObjGeometry>(readMeshGeometry(mesh.handle)));
            data_.scene.meshes.push_back(GltfExportMesh{mesh.name, data_.geometries.back().get()});
        }
        return found->second;
    }

    // -1 for none, and for a texture whose file did not load.
    int textureOf(const TextureRef& texture) {
        if (texture == nullptr || !texture->loaded()) return -1;
        const auto [found, added] = textures_.emplace(texture.get(), static_cast<int>(data_.scene.textures.size()));
        if (added) {
            data_.images.push_back(std::make_unique<DecodedImage>(readTexturePixels(texture->handle)));
            GltfExportTexture entry;
            entry.name = texture->name;
            entry.pixels = data_.images.back().get();
            data_.scene.textures.push_back(entry);
        }
        return found->second;
    }

private:
    GltfExportData& data_;
    std::unordered_map<const MeshAsset*, int> meshes_;
    std::unordered_map<const TextureAsset*, int> textures_;
};

// The object's own colour and texture as the frame draws them: a texture under white.
void colourByObject(const SceneObject& object, ExportIndex& index, glm::vec4& color, int& texture) {
    // The texture comes first because the colour depends on it. A red object at opacity 0.5
    // exports as white with alpha 0.5 under a loaded texture, and as red with alpha 0.5 when
    // textureOf gives -1.
    texture = index.textureOf(object.texture);
    color = glm::vec4(texture >= 0 ? glm::vec3(1.0f) : object.color, object.opacity);
}

// Needs a non-null mesh, since it is dereferenced here; gltfExportOf checks that beforehand.
GltfExportObject exportObjectOf(const SceneObject& object, ExportIndex& index) {
    GltfExportObject exported;
    exported.name = object.name;
    exported.mesh = index.meshOf(*object.mesh);
    exported.translation = object.translation;
    exported.rotationDegrees = object.rotation;
    exported.scale = object.scale;
    colourByObject(object, index, exported.color, exported.texture);
    if (!object.showsModelMaterials()) return exported;
    for (const MeshPart& part : object.mesh->parts) {
        GltfExportPart exported_part;
        exported_part.firstIndex = part.firstIndex;
        exported_part.indexCount = part.indexCount;
        if (part.hasMaterial) {
            // Opacity scales only the alpha: a part at alpha 0.5 in an object at opacity 0.5
            // exports at 0.25. Unlike an object's colour, a part's colour is kept under its
            // texture.
            exported_part.color = part.color * glm::vec4(1.0f, 1.0f, 1.0f, object.opacity);
            exported_part.texture = index.textureOf(part.texture);
        } else {
            colourByObject(object, index, exported_part.color, exported_part.texture);
        }
        exported.parts.push_back(exported_part);
    }
    return exported;
}

} // namespace

GltfExportData gltfExportOf(const Scene& scene) {
    GltfExportData data;
    ExportIndex index(data);
    for (const SceneObject& object : scene.objects()) {
        if (object.mesh == nullptr || !object.mesh->loaded()) {
            ++data.leftOut;
            continue;
        }
        data.scene.objects.push_back(exportObjectOf(object, index));
    }
    return data;
}

bool exportSceneGltf(const Scene& scene, const std::string& path) {
    const GltfExportData data = gltfExportOf(scene);
    const GltfWriteResult written = writeGlb(data.scene);
    if (!written.written()) {
        postMessage(MessageKind::Error, "Could not export the scene to " + path + ": " + describeGltfWrite(written));
        return false;
    }
    const SaveResult saved = saveFileAtomically(path, written.pieces);
    if (!saved.saved()) {
        postMessage(MessageKind::Error, "Could not export the scene to " + path + ": " + describeSave(saved));
        return false;
    }
    std::string line = "Exported the scene to " + path + ": " + plural(data.scene.objects.size(), "object") + ", " +
                       plural(data.scene.meshes.size(), "mesh", "meshes");
    // Objects left out turn the message into a warning, but the result is still true because the
    // file was written.
    if (data.leftOut > 0) line += "; " + plural(data.leftOut, "object") + " left out, their mesh not loaded";
    postMessage(data.leftOut > 0 ? MessageKind::Warning : MessageKind::Info, line);
    return true;
}
