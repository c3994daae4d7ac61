#pragma once

#include <string>
#include <string_view>

// Replaces the file at path with bytes so that, whatever fails and whenever the machine
// stops, path holds either its old contents or all of the new ones: the bytes go to a
// temporary file in the same folder, which is flushed to the disk and then renamed over
// path. Returns an empty string on success, else why nothing was replaced (any temporary
// file is removed again). A symbolic link at path is followed, so the link stays.
std::string saveFileAtomically(const std::string& path, std::string_view bytes);
