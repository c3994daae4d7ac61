#include "formats/file_identity.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <sys/stat.h>

namespace {

// realpath's answer, or nothing when some part of path cannot be resolved.
std::optional<std::string> canonicalPath(const std::string& path) {
    char* canonical = ::realpath(path.c_str(), nullptr);
    if (canonical == nullptr) return std::nullopt;
    std::string resolved(canonical);
    std::free(canonical);
    return resolved;
}

// The identity of the file at a path realpath gave.
FileIdentity identityAt(const std::string& canonical) {
    FileIdentity identity;
    struct stat info {};
    if (::stat(canonical.c_str(), &info) != 0) return identity;
    identity.path = canonical;
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    return identity;
}

// Where a path that realpath cannot resolve would be: its existing part resolved, the
// rest as written, or, when even that fails, the path made absolute as it stands. Made
// absolute first: weakly_canonical leaves a relative path relative when none of it exists.
std::string sourcePathOfMissing(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return path;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal().string() : resolved.string();
}

} // namespace

std::size_t FileIdentityHash::operator()(const FileIdentity& identity) const {
    // The inode tells files of one folder apart; the rest tells versions and devices apart.
    std::uint64_t mixed = identity.inode;
    for (const std::uint64_t part :
         {identity.device, identity.size, static_cast<std::uint64_t>(identity.modifiedSeconds),
          static_cast<std::uint64_t>(identity.modifiedNanoseconds)})
        mixed = (mixed ^ part) * 0x100000001b3ull + (mixed >> 29);
    return static_cast<std::size_t>(mixed);
}

FileIdentity identifyFile(const std::string& path) {
    const std::optional<std::string> canonical = canonicalPath(path);
    return canonical ? identityAt(*canonical) : FileIdentity{};
}

ResolvedFile resolveFile(const std::string& path) {
    ResolvedFile file;
    file.path = path;
    const std::optional<std::string> canonical = canonicalPath(path);
    if (!canonical) {
        file.sourcePath = sourcePathOfMissing(path);
        return file;
    }
    file.sourcePath = *canonical;
    file.identity = identityAt(*canonical);
    return file;
}
