#pragma once

#include <string>

// Changes the working directory for the life of the object, for tests whose relative
// names (material libraries, dialog paths) resolve against it, and restores the previous
// one afterwards, even when the directory entered has been removed meanwhile.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    int previous_; // a descriptor of the previous directory, which outlives its name
};
