#include "app/scene_uploads.h"

#include "app/load_messages.h"
#include "app/messages.h"

namespace {

// A mesh's buffers are filled one a frame unless they fit in this together: a model of
// hundreds of megabytes would otherwise stop the window for as long as the software GL
// takes to make all of its storage.
constexpr std::size_t kUploadBytesPerFrame = std::size_t{8} << 20;

// The last step of a mesh load, once its buffers are full.
void addUploadedMesh(RunningLoad& load, Scene& scene) {
    addObjectOfMesh(scene,
                    scene.meshes.add(meshAssetForFile(load.upload->mesh(), load.data->bounds, load.name, load.file)));
    postMessage(MessageKind::Info, loadedLine(load.name, meshSummary(load.data->geometry), load.started));
    reportSkippedFaces(load.file.path, load.data->geometry);
}

// The frame's share of a texture upload, as for a mesh: a big image goes in by bands of
// rows over several frames.
bool continueTextureUpload(RunningLoad& load, Scene& scene) {
    const DecodedPng& image = load.data->image;
    if (!load.textureUpload) load.textureUpload = std::make_unique<TextureUpload>(image);
    if (!load.textureUpload->step(kUploadBytesPerFrame)) return false;
    useTexture(scene, load.targetObject,
               scene.textures.add(textureAssetForFile(load.textureUpload->texture(), load.name, load.file)));
    postMessage(MessageKind::Info, loadedLine(load.name, imageSummary(image), load.started));
    return true;
}

bool continueMeshUpload(RunningLoad& load, Scene& scene) {
    if (!load.upload) load.upload = std::make_unique<MeshUpload>(load.data->geometry);
    if (!load.upload->step(kUploadBytesPerFrame)) return false;
    addUploadedMesh(load, scene);
    return true;
}

} // namespace

bool continueUpload(RunningLoad& load, Scene& scene) {
    return load.kind == LoadKind::Mesh ? continueMeshUpload(load, scene) : continueTextureUpload(load, scene);
}

void useTexture(Scene& scene, ObjectId object, const TextureRef& texture) {
    // Objects cannot be removed while a load runs, so the object is still there; checked
    // all the same, as the objects are the scene's to change.
    SceneObject* target = scene.find(object);
    if (target == nullptr) return;
    target->texture = texture;
}

void addObjectOfMesh(Scene& scene, const MeshRef& mesh) {
    SceneObject object;
    object.mesh = mesh;
    object.name = mesh->name;
    scene.addObject(object);
}
