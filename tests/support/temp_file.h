#pragma once

#include <string>

// Writes text to a fresh file under the test's temporary directory and returns its path.
std::string writeTempFile(const std::string& name, const std::string& contents);
