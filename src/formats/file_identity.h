#pragma once

#include <cstdint>
#include <string>

// Which file a mesh or texture was read from: its canonical path (realpath: absolute,
// links and "." and ".." resolved) with the size and modification time it had when it
// was read. Two entries come from the same file only when all three agree, so the same
// name in another folder is another file, and a file rewritten on disk is another file
// too. A default identity (empty path) names no file and matches nothing.
struct FileIdentity {
    std::string path;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool known() const { return !path.empty(); }
    bool operator==(const FileIdentity& other) const {
        return path == other.path && size == other.size && modifiedSeconds == other.modifiedSeconds &&
               modifiedNanoseconds == other.modifiedNanoseconds;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The identity of the file at path as it is now; an unknown one when the path names
// nothing that can be looked at. Reads no contents.
FileIdentity identifyFile(const std::string& path);

// A file the user chose or a scene file names, looked at once on its way in: everything
// the editor asks of where the file is, so nothing further down canonicalises or stats it
// again.
struct ResolvedFile {
    std::string path;       // as given, which is how messages name the file
    std::string sourcePath; // absolute, links and "." and ".." resolved: what a scene file records
    FileIdentity identity;  // the file as it is now; unknown when it cannot be looked at
};

// Resolves path: realpath and stat once for a file that is there. For a path that names
// nothing yet (a file about to be saved) the source path resolves what does exist of it
// and keeps the rest as written. Reads no contents.
ResolvedFile resolveFile(const std::string& path);
