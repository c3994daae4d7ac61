#pragma once

// Reads glTF 2.0 files, .gltf (JSON, with its .bin and image files beside it) and .glb
// (binary), told apart by their first bytes, through tinygltf behind the editor's
// guards, into plain data (gltf_scene.h). No GL is involved.
//
// What is read: every mesh node of the default scene (scene 0 when none is named the
// default; the root nodes when there are no scenes), each an object with its world
// transform, its parents' applied; each mesh a node uses, once: its triangle primitives
// (other modes are skipped and counted) with positions, normals (computed as for OBJ
// files when absent), the first texture coordinates and indices (none: in order), and
// a part per material; every material's base colour factor and texture; the images
// those textures show, decoded by the editor's PNG and JPEG decoders.
//
// Guards: the file, and the files it names, are read only when regular files, all of
// them within kMaxGltfReadBytes together; its JSON is looked at as it is read and
// refused, before any parser holds it, beyond kMaxGltfJsonBytes, deeper than 64, with
// more than 250,000 entries in a top-level array (nodes, accessors, ...), more than two
// million values or a string (a data URI) over 128 MiB. Files it names must
// be relative URIs that stay inside the model's folder. Accessors are checked against
// their buffer views and buffers, and index values against their vertices, before
// anything is read through them; a node tree with a cycle or a node with two parents
// is refused; the meshes may take at most a few times the model's own bytes. tinygltf
// reads the JSON and the buffers; it decodes no image and opens no file by itself.
//
// Progress and stop: the observer is told the bytes read so far (of the file and then
// of the files it names) after every block of a few megabytes, and asked again between
// the steps after the reading; when it says stop, reading ends and the result is
// Stopped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "formats/decoded_image.h"
#include "formats/gltf_scene.h"
#include "formats/regular_file.h"

// The model file and every file it names together.
constexpr std::uint64_t kMaxGltfReadBytes = std::uint64_t{1} << 30;

// A .gltf file, or the JSON chunk of a .glb.
constexpr std::uint64_t kMaxGltfJsonBytes = std::uint64_t{256} << 20;

using GltfReadObserver = std::function<bool(std::uint64_t bytes_read)>;

struct GltfReadOptions {
    ImageLimits imageLimits{16384, kMaxImagePixels}; // images beyond are refused, with a warning
    ImagePixels pixels = ImagePixels::RgbWhenOpaque;
    bool computeNormals = true; // off: a mesh with a primitive lacking normals has none
    GltfReadObserver observer;
};

// Reads the file at path.
GltfScene readGltfFile(const std::string& path, const GltfReadOptions& options = {});

// Reads a file already opened; path says where it is, for the files it names.
GltfScene readGltfFile(RegularFile& file, const std::string& path, const GltfReadOptions& options);

// Reads glTF bytes in memory; files they name are looked for in folder (which must
// exist), or refused when folder is empty.
GltfScene readGltf(const unsigned char* bytes, std::size_t size, const std::string& folder,
                   const GltfReadOptions& options = {});
