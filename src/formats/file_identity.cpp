#include "formats/file_identity.h"

#include <climits>
#include <cstdlib>

#include <sys/stat.h>

FileIdentity identifyFile(const std::string& path) {
    FileIdentity identity;
    char* canonical = ::realpath(path.c_str(), nullptr);
    if (canonical == nullptr) return identity;
    const std::string resolved(canonical);
    std::free(canonical);
    struct stat info {};
    if (::stat(resolved.c_str(), &info) != 0) return identity;
    identity.path = resolved;
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return identity;
}
