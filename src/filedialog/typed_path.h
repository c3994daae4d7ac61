#pragma once

#include <string>

// The file a name typed into the dialog stands for. A name starting with '/' is that
// path; one starting with "~/" lies under home (when home is known); any other name,
// with or without '/', is relative to the folder shown and is joined to it by one '/'.
std::string resolveTypedName(const std::string& folder, const std::string& name, const std::string& home);

// The user's home folder from $HOME, or empty when it is not set.
std::string homeFolder();
