/*
 * Collects the scene's unused meshes and textures, then releases the handle of each.
 */
#include "app/asset_release.h"

void releaseUnusedAssets(Scene& scene) {
    UnusedAssets unused = scene.takeUnusedAssets();
    for (LibraryEntry<Mesh>& mesh : unused.meshes) mesh.handle.release();
    for (LibraryEntry<Texture2D>& texture : unused.textures) texture.handle.release();
}
