#include "app/synchronous_loads.h"

#include <chrono>
#include <filesystem>

#include "app/file_loads.h"
#include "app/load_messages.h"
#include "app/messages.h"

namespace {

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

template <typename Handle>
LibraryEntry<Handle> entryOf(const Handle& handle, const std::string& path, const FileIdentity& source) {
    LibraryEntry<Handle> entry;
    entry.handle = handle;
    entry.name = fileNameOf(path);
    entry.reference = sourcePathOf(path);
    entry.source = source;
    return entry;
}

} // namespace

std::string sourcePathOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (!error) return resolved.string();
    return std::filesystem::absolute(path, error).lexically_normal().string();
}

// The same readers as the loader thread's do the work, so the reasons read the same.
int loadTextureFile(Scene& scene, const std::string& path, LoadedLine line) {
    const auto started = std::chrono::steady_clock::now();
    const FileIdentity source = identifyFile(path);
    LoadProgress unobserved;
    const LoadResult read = readTextureFile(path, textureLimits(), unobserved);
    if (!read.succeeded) {
        postMessage(MessageKind::Error, "Could not load the texture " + path + ": " + read.reason);
        return -1;
    }
    const int index = scene.textures.add(entryOf(uploadTexture2D(read.image), path, source));
    if (line == LoadedLine::Said)
        postMessage(MessageKind::Info, loadedLine(fileNameOf(path), imageSummary(read.image), started));
    return index;
}

int loadMeshFile(Scene& scene, const std::string& path, LoadedLine line) {
    const auto started = std::chrono::steady_clock::now();
    const FileIdentity source = identifyFile(path);
    LoadProgress unobserved;
    LoadResult read = readMeshFile(path, unobserved);
    if (!read.succeeded) {
        postMessage(MessageKind::Error, "Could not load the mesh " + path + ": " + read.reason);
        return -1;
    }
    // Said before the upload, which takes the arrays: handed over, each is freed once the
    // GL holds its copy.
    reportSkippedFaces(path, read.geometry);
    const std::string summary = meshSummary(read.geometry);
    const int index = scene.meshes.add(entryOf(uploadObjMesh(std::move(read.geometry)), path, source));
    if (line == LoadedLine::Said) postMessage(MessageKind::Info, loadedLine(fileNameOf(path), summary, started));
    return index;
}
