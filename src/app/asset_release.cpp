#include "app/asset_release.h"

void releaseUnusedAssets(Scene& scene) {
    UnusedAssets unused = scene.takeUnusedAssets();
    // The records are the last holds on their GL objects; a copy of a handle names the
    // same objects, so releasing it releases them.
    for (const MeshRef& mesh : unused.meshes) {
        Mesh handle = mesh->handle;
        handle.release();
    }
    for (const TextureRef& texture : unused.textures) {
        Texture2D handle = texture->handle;
        handle.release();
    }
}
