#pragma once

// The files a glTF file names (.bin buffers, images), read behind the editor's guards:
// only URIs relative to the model's folder that stay inside it, only regular files, all
// of them together within one byte budget, with progress and stop. tinygltf reaches them
// only through these. Part of the glTF reader (gltf_reader.h).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/gltf_scene.h"

namespace tinygltf {
struct FsCallbacks;
}

namespace gltf_reader {

using ReadObserver = std::function<bool(std::uint64_t bytes_read)>;

// What reading a model's files has come to; the file system callbacks' user data.
struct ModelFiles {
    // The model's folder, absolute and canonical; empty when the model came from memory
    // and may name no file.
    std::string folder;
    std::uint64_t budget = 0;    // bytes left for all files read, the model's own included
    std::uint64_t bytesRead = 0; // of all of them, for the observer
    const ReadObserver* observer = nullptr;
    bool stopped = false;
    // Why a named file was refused, in words naming it; the first refusal is kept.
    GltfStatus refusalStatus = GltfStatus::Read;
    std::string refusal;

    // Reads more bytes with the observer told: false when told to stop.
    bool tell(std::uint64_t more);
    void refuse(GltfStatus status, std::string why);
};

// URI percent-escapes (%20 for a blank) decoded, as glTF URIs are written.
std::string decodePercentEscapes(const std::string& uri);

// Reads the file a relative URI (percent-escapes decoded) names, from the model's
// folder: refused (with the reason in files) when it is absolute, has a scheme, leaves
// the folder by ".." or by a link, is not a regular file, or is larger than the budget
// left.
bool readModelFile(ModelFiles& files, const std::string& uri, std::vector<unsigned char>& bytes);

// The callbacks through which tinygltf finds and reads a model's buffers: only paths
// within files.folder, read by readModelFile; it writes nothing.
tinygltf::FsCallbacks fileCallbacks(ModelFiles& files);

} // namespace gltf_reader
