#pragma once

#include <string>

#include "app/load_job.h"
#include "formats/decoded_image.h"

// The readers of the editor's two kinds of load, run by a load job on the loader thread:
// everything up to, not including, the GL upload. Each sets the file's size as the
// job's total, reports the bytes read after every chunk and stops early once cancelled.
// On failure the result's reason is the words the user reads after "Could not load
// the mesh <path>: " (or "texture").

// The largest texture a load takes when the GL has not been asked (OpenGL 4.5 promises
// this side at least).
constexpr ImageLimits kAssumedTextureLimits{16384, kMaxImagePixels};

// The OBJ file at path as parseObjFile reads it, with the box around its positions, its
// texture coordinates in the editor's sense (flipTexcoordRows) and its own materials,
// their libraries read beside it and their textures under texture_limits.
LoadResult readMeshFile(const std::string& path, LoadProgress& progress,
                        const ImageLimits& texture_limits = kAssumedTextureLimits);

// Whether path names a glTF model (.gltf or .glb, in any letter case), which readModelFile
// reads as glTF rather than as OBJ.
bool isGltfPath(const std::string& path);

// The glTF file at path (with the files it names) as readGltfFile reads it, its images
// under texture_limits, with the box around each mesh's positions; a model that gave no
// object with triangles is a failure.
LoadResult readGltfModelFile(const std::string& path, LoadProgress& progress,
                             const ImageLimits& texture_limits = kAssumedTextureLimits);

// readGltfModelFile or readMeshFile, as isGltfPath says.
LoadResult readModelFile(const std::string& path, LoadProgress& progress,
                         const ImageLimits& texture_limits = kAssumedTextureLimits);

// The PNG or JPEG file at path (told apart by its first bytes) as RGBA, or opaque RGB
// kept as it is, refused beyond limits (which hold the GL's largest texture side, asked
// for on the GUI thread).
LoadResult readTextureFile(const std::string& path, const ImageLimits& limits, LoadProgress& progress);
