/*
 * Runs a table of folder, typed name and home folder through resolveTypedName and compares the
 * text it gives. A leading slash keeps the name as typed, "~/" stands for a known home, and other
 * names are appended to the folder, with ".." left unresolved.
 */
#include <gtest/gtest.h>

#include <string>

#include "filedialog/typed_path.h"

namespace {

// A folder or home of "/" must not double the slash: "~/x.obj" with home "/" gives "/x.obj".
TEST(TypedPath, AbsoluteAndHomePathsStandAloneOthersJoinTheFolder) {
    struct Case {
        const char* folder;
        const char* typed;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/work/models", "chair.obj", "/home/me", "/work/models/chair.obj"},
        {"/work/models", "sub/chair.obj", "/home/me", "/work/models/sub/chair.obj"},
        {"/work/models", "../tex/a.png", "/home/me", "/work/models/../tex/a.png"},
        {"/work/models", "/home/me/x.obj", "/home/me", "/home/me/x.obj"},
        {"/work/models", "~/x.obj", "/home/me", "/home/me/x.obj"},
        {"/work/models", "~/x.obj", "/", "/x.obj"},
        {"/work/models", "~/x.obj", "", "/work/models/~/x.obj"}, // no home known
        {"/work/models", "~", "/home/me", "/work/models/~"},     // a file called ~
        {"/work/models", "~other/x.obj", "/home/me", "/work/models/~other/x.obj"},
        {"/", "x.obj", "/home/me", "/x.obj"},
        {"/work/models", "", "/home/me", "/work/models/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, resolveTypedName(c.folder, c.typed, c.home)) << c.folder << " + " << c.typed;
}

} // namespace
