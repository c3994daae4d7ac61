/*
 * Lets tinygltf reach the files a model names, but only through checks on where they lie and how
 * much they hold. The callbacks get a ModelFiles as their user pointer; they cut the path tinygltf
 * joined back to the URI, which is then resolved against the model's folder and read in chunks.
 * That shared state carries the folder, the bytes left to spend, the progress count and the first
 * refusal, so a failure deep inside tinygltf can still be explained afterwards.
 */
#include "formats/gltf_files.h"

#include <algorithm>

#include "formats/file_identity.h"
#include "formats/gltf_tinygltf.h"
#include "formats/regular_file.h"

namespace gltf_reader {

namespace {

// Also the most that is read between two calls of the observer, so it bounds how long a cancel
// waits.
constexpr std::size_t kReadChunkBytes = std::size_t{4} << 20;

// Cuts text beyond 200 bytes, since a URI comes from the model and may be of any length.
std::string quoted(const std::string& text) {
    constexpr std::size_t kShown = 200;
    return "\"" + (text.size() > kShown ? text.substr(0, kShown) + "..." : text) + "\"";
}

// The value of a hexadecimal digit in either case, or -1 for any other character.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether a URI names something other than a relative path: "http:", "file:", "data:"
// (a scheme is letters, digits, +, - and . before the first colon, ahead of any slash).
bool hasScheme(const std::string& uri) {
    const std::size_t colon = uri.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::size_t slash = uri.find('/');
    // Only the positions count, not the characters: "a:b/c" has a scheme, "a/b:c" has none.
    return slash == std::string::npos || colon < slash;
}

// The relative path with "." and ".." worked out, or empty when ".." leaves the start.
std::string withinFolder(const std::string& relative) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound includes size() itself, so an empty part after a trailing slash is visited and
    // dropped; the last step moves start past it and ends the loop.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        if (part == "..") {
            // "a/../b" gives "b", while "a/../../b" finds nothing left to pop and gives empty.
            if (parts.empty()) return std::string();
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : "/") + part;
    return joined;
}

// The path of the file uri names in the model's folder, or empty with the refusal noted.
std::string pathInFolder(ModelFiles& files, const std::string& uri) {
    if (files.folder.empty()) {
        files.refuse(GltfStatus::Invalid, "it names the file " + quoted(uri) + " but was not read from a folder");
        return std::string();
    }
    // Must come before withinFolder, which drops empty parts and would turn "/a/b" into the
    // relative "a/b".
    if (uri.empty() || uri[0] == '/' || uri[0] == '\\' || hasScheme(uri)) {
        files.refuse(GltfStatus::Refused,
                     "it names the file " + quoted(uri) + ", which is not a path relative to the model's folder");
        return std::string();
    }
    const std::string relative = withinFolder(uri);
    if (relative.empty()) {
        files.refuse(GltfStatus::Refused,
                     "it names the file " + quoted(uri) + ", which lies outside the model's folder");
        return std::string();
    }
    const std::string path = files.folder == "/" ? "/" + relative : files.folder + "/" + relative;
    // A link in the folder may still lead out of it.
    const std::string canonical = identifyFile(path).path;
    // The slash is part of the comparison, so a folder "/m/a" does not accept "/m/ab/x". An empty
    // canonical path means the file cannot be looked at; it passes here and the open that follows
    // reports it.
    if (!canonical.empty() && canonical.compare(0, files.folder.size() + 1, files.folder + "/") != 0 &&
        files.folder != "/") {
        files.refuse(GltfStatus::Refused,
                     "it names the file " + quoted(uri) + ", which leads outside the model's folder through a link");
        return std::string();
    }
    return path;
}

// The URI tinygltf joined to the folder it was given, or empty when the path is another
// of the places it tries (it also tries the working directory).
bool uriOfJoinedPath(const ModelFiles& files, const std::string& path, std::string& uri) {
    const std::string prefix = files.folder == "/" ? "/" : files.folder + "/";
    // With folder "/m", "/m/a/b.bin" gives the URI "a/b.bin". Other places are turned down without
    // noting a refusal, as tinygltf merely probes them.
    if (files.folder.empty() || path.compare(0, prefix.size(), prefix) != 0) return false;
    uri = path.substr(prefix.size());
    return true;
}

bool fileExists(const std::string& path, void* user) {
    auto& files = *static_cast<ModelFiles*>(user);
    std::string uri;
    // Without a folder pathInFolder notes the refusal and returns empty, so the answer is false.
    if (files.folder.empty()) return !pathInFolder(files, path).empty();
    if (!uriOfJoinedPath(files, path, uri)) return false;
    const std::string found = pathInFolder(files, uri);
    if (found.empty()) return false;
    RegularFile file;
    const FileOpenStatus opened = file.open(found);
    if (opened == FileOpenStatus::NotRegularFile)
        files.refuse(GltfStatus::Refused, "it names the file " + quoted(uri) + ", which is not a regular file");
    else if (opened == FileOpenStatus::CannotOpen)
        files.refuse(GltfStatus::Invalid, "the file " + quoted(uri) + " it names is missing or unreadable");
    // Tested by opening, so an unreadable file is already refused here with its reason.
    return opened == FileOpenStatus::Opened;
}

// The path goes back unchanged: nothing like "~" or a variable is expanded.
std::string expandFilePath(const std::string& path, void*) { return path; }

bool readWholeFile(std::vector<unsigned char>* bytes, std::string* error, const std::string& path, void* user) {
    auto& files = *static_cast<ModelFiles*>(user);
    std::string uri;
    if (!uriOfJoinedPath(files, path, uri) || !readModelFile(files, uri, *bytes)) {
        // Empty when the observer stopped the read, because that notes no refusal.
        if (error != nullptr) *error = files.refusal;
        return false;
    }
    return true;
}

bool writeWholeFile(std::string* error, const std::string&, const std::vector<unsigned char>&, void*) {
    if (error != nullptr) *error = "the glTF reader writes no files";
    return false;
}

} // namespace

bool ModelFiles::tell(std::uint64_t more) {
    bytesRead += more;
    // Once set, stopped is never cleared here, so every later call returns false too.
    if (observer != nullptr && *observer && !(*observer)(bytesRead)) stopped = true;
    return !stopped;
}

void ModelFiles::refuse(GltfStatus status, std::string why) {
    // The first refusal stays, as later ones may only be its consequences.
    if (!refusal.empty()) return;
    refusalStatus = status;
    refusal = std::move(why);
}

std::string decodePercentEscapes(const std::string& uri) {
    std::string decoded;
    decoded.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // "%20" becomes 2 * 16 + 0 = 32, a space. An incomplete or malformed escape is copied as
        // it stands, and decoded output is not decoded again: "%2541" gives "%41".
        if (uri[i] == '%' && i + 2 < uri.size() && hexDigit(uri[i + 1]) >= 0 && hexDigit(uri[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(hexDigit(uri[i + 1]) * 16 + hexDigit(uri[i + 2])));
            i += 2;
        } else {
            decoded.push_back(uri[i]);
        }
    }
    return decoded;
}

bool readModelFile(ModelFiles& files, const std::string& uri, std::vector<unsigned char>& bytes) {
    bytes.clear();
    const std::string path = pathInFolder(files, uri);
    if (path.empty()) return false;
    RegularFile file;
    switch (file.open(path)) {
    case FileOpenStatus::Opened:
        break;
    case FileOpenStatus::NotRegularFile:
        files.refuse(GltfStatus::Refused, "it names the file " + quoted(uri) + ", which is not a regular file");
        return false;
    case FileOpenStatus::CannotOpen:
        files.refuse(GltfStatus::Invalid, "the file " + quoted(uri) + " it names is missing or unreadable");
        return false;
    }
    // Checked ahead of the reserve below, so an oversized file costs no allocation.
    if (file.size() > files.budget) {
        files.refuse(GltfStatus::TooLarge, "the file " + quoted(uri) + " it names is " + std::to_string(file.size()) +
                                               " bytes, more than the " + std::to_string(files.budget) +
                                               " left of what a model and its files may take");
        return false;
    }
    // Read a chunk at a time to the size the file had when opened; one that grows since
    // is read no further than the budget.
    bytes.reserve(static_cast<std::size_t>(file.size()));
    for (;;) {
        const std::size_t filled = bytes.size();
        // One byte beyond the budget is asked for, to tell a file that just fits from one that
        // grew: with 10 bytes left, 11 are requested and getting all 11 is a refusal. The
        // subtraction cannot wrap, since filled never exceeds the budget at this point.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunkBytes, files.budget - filled + 1));
        bytes.resize(filled + want);
        const std::size_t got = file.readSome(reinterpret_cast<char*>(bytes.data() + filled), want);
        // Drops the part of the chunk that was not filled, so size() counts only bytes really
        // read.
        bytes.resize(filled + got);
        if (got == 0) break;
        if (bytes.size() > files.budget) {
            files.refuse(GltfStatus::TooLarge, "the file " + quoted(uri) + " it names grew past the budget left");
            return false;
        }
        if (!files.tell(got)) return false;
    }
    // A read of nothing ends the loop both at the end of the file and on an error; this tells them
    // apart.
    if (file.readFailed()) {
        files.refuse(GltfStatus::ReadFailed, "reading the file " + quoted(uri) + " it names failed");
        return false;
    }
    // Charged only after a complete read, so the budget is shared by all files read through the
    // same ModelFiles.
    files.budget -= bytes.size();
    return true;
}

tinygltf::FsCallbacks fileCallbacks(ModelFiles& files) {
    // The members are filled by position, so their order matters. Only the address of files is
    // kept: it must outlive the use of the callbacks.
    return tinygltf::FsCallbacks{&fileExists, &expandFilePath, &readWholeFile, &writeWholeFile, &files};
}

} // namespace gltf_reader
