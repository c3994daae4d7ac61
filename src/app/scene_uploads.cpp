#include "app/scene_uploads.h"

#include "app/gltf_import.h"
#include "app/load_messages.h"
#include "app/material_loads.h"
#include "app/messages.h"
#include "app/pick_builds.h"

namespace {

// The last step of a mesh load, once its buffers are full.
ObjectId addUploadedMesh(RunningLoad& load, Scene& scene, History& history) {
    postMessage(MessageKind::Info, loadedLine(load.name, meshSummary(load.data->geometry), load.started));
    reportSkippedFaces(load.file.path, load.data->geometry);
    MeshAsset mesh = uploadedMeshAsset(scene, load.upload->mesh(), *load.data, load.name, load.file);
    return addObjectOfMesh(scene, history, scene.meshes.add(std::move(mesh)));
}

// The frame's share of a texture upload, as for a mesh: a big image goes in by bands of
// rows over several frames.
bool continueTextureUpload(RunningLoad& load, Scene& scene, History& history) {
    const DecodedImage& image = load.data->image;
    if (!load.textureUpload) load.textureUpload = std::make_unique<TextureUpload>(image);
    if (!uploadForAFrame(*load.textureUpload)) return false;
    useTexture(scene, history, load.targetObject,
               scene.textures.add(
                   textureAssetForFile(load.textureUpload->texture(), load.name, load.file, load.data->translucent)));
    postMessage(MessageKind::Info, loadedLine(load.name, imageSummary(image), load.started));
    return true;
}

// A glTF model's meshes go in one a frame; once all are in, its objects come as one step.
// The first of them stands for the model as added, so that it is framed on arrival as an
// OBJ model is.
bool continueGltfUpload(RunningLoad& load, Scene& scene, History& history, ObjectId& added) {
    if (!uploadNextGltfMesh(*load.data, load.gltfMeshes)) return false;
    const std::vector<ObjectId> ids = history.addObjects(
        scene, gltfObjects(scene, *load.data, load.gltfMeshes, load.file, load.name), "load " + load.name);
    if (!ids.empty()) added = ids.front();
    postMessage(MessageKind::Info, loadedLine(load.name, gltfSummary(*load.data), load.started));
    reportGltfWarnings(load.file.path, *load.data);
    return true;
}

bool continueMeshUpload(RunningLoad& load, Scene& scene, History& history, ObjectId& added) {
    if (load.data->gltfModel) return continueGltfUpload(load, scene, history, added);
    if (!load.upload) load.upload = std::make_unique<MeshUpload>(load.data->geometry);
    if (!uploadForAFrame(*load.upload)) return false;
    added = addUploadedMesh(load, scene, history);
    return true;
}

} // namespace

bool continueUpload(RunningLoad& load, Scene& scene, History& history, ObjectId& added) {
    return load.kind == LoadKind::Mesh ? continueMeshUpload(load, scene, history, added)
                                       : continueTextureUpload(load, scene, history);
}

MeshAsset uploadedMeshAsset(Scene& scene, const Mesh& mesh, LoadResult& data, const std::string& name,
                            const ResolvedFile& file) {
    MeshAsset asset = meshAssetForFile(mesh, data.bounds, name, file, pickShapeBuiltAside(data.geometry));
    asset.parts = modelMaterialParts(scene, data.materials, file.path);
    return asset;
}

void useTexture(Scene& scene, History& history, ObjectId object, const TextureRef& texture) {
    // Objects cannot be removed while a load runs, so the object is still there; checked
    // all the same, as the objects are the scene's to change.
    const SceneObject* target = scene.find(object);
    if (target == nullptr) return;
    SceneObject textured = *target;
    textured.texture = texture;
    textured.modelMaterials = false;
    history.changeObject(scene, textured, "texture " + textured.name);
}

ObjectId addObjectOfMesh(Scene& scene, History& history, const MeshRef& mesh) {
    SceneObject object;
    object.mesh = mesh;
    object.name = mesh->name;
    return history.addObject(scene, object, "load " + object.name);
}
