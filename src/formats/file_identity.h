#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Which file a mesh or texture was read from: the device and inode it lives in, with the
// size and modification time it had when it was read. Two identities name the same file
// when these agree, however the file was reached: through a hard link, a symbolic link or
// a path with "." and "..". The same name in another folder is another file, and a file
// rewritten on disk is another file too. path is where it was found (realpath: absolute,
// links and "." and ".." resolved), kept for naming it, never compared. A default
// identity (empty path) names no file and matches nothing.
struct FileIdentity {
    std::string path;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool known() const { return !path.empty(); }
    bool operator==(const FileIdentity& other) const {
        return known() == other.known() && device == other.device && inode == other.inode && size == other.size &&
               modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// For tables keyed by identity: mixes the fields that operator== compares.
struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& identity) const;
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
