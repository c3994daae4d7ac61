#include "filedialog/typed_path.h"

#include <cstdlib>

namespace {

std::string joinWithOneSlash(const std::string& folder, const std::string& rest) {
    if (!folder.empty() && folder.back() == '/') return folder + rest;
    return folder + "/" + rest;
}

} // namespace

std::string resolveTypedName(const std::string& folder, const std::string& name, const std::string& home) {
    if (!name.empty() && name.front() == '/') return name;
    // "~" alone or "~user" stay plain names: only the user's own home is expanded, as a
    // shell would for "~/".
    if (name.rfind("~/", 0) == 0 && !home.empty()) return joinWithOneSlash(home, name.substr(2));
    return joinWithOneSlash(folder, name);
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? std::string(home) : std::string();
}
