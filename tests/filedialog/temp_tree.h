#pragma once

// Scratch directory trees for the file dialog's tests, removed when the test ends.

#include <string>
#include <vector>

#include "working_directory.h"

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // Absolute, symlink-free path of the tree's root.
    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    void makeFile(const std::string& relative) const;
    void makeDirectory(const std::string& relative) const;
    void makeSymlink(const std::string& relative, const std::string& target) const;
    void makeFifo(const std::string& relative) const;
    void makeSocket(const std::string& relative) const;

private:
    std::string root_;
};

// What realpath makes of path; fails the test when it cannot.
std::string canonicalPath(const std::string& path);

// The tree most listing tests read: every kind of entry the dialog must classify, names
// that exercise the display order and the extension rule, and links of every sort.
//   directories  -x  x.obj  sub (holding inner.png)
//   files        Zeta.obj alpha.obj model.OBJ a.tar.obj README archive. .hidden
//                "with space.obj" and "bad\xff\xfe.png" (not UTF-8)
//   links        to-file.obj -> alpha.obj, to-dir -> sub, dangling -> nowhere,
//                loop -> loop, ping -> pong -> ping, to-null -> /dev/null, to-fifo -> pipe
//   others       pipe (a FIFO), sock (a Unix socket)
void buildBrowseTree(const TempTree& tree);
