/*
 * Feeds argument lists to parseCommandLine and a path list to classifyFiles, and compares what
 * comes back as one line of text. parse adds the program name that argv carries, and describe
 * flattens files and problems into a string, so one table row states kind, order and reasons
 * together. The help and version requests are checked by their flags instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// Takes pointers, not copies, so the strings must outlive the call; the callers pass literals,
// which do. The program's name becomes argv[0], so {"a.obj"} arrives as a count of 2.
CommandLine parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "app");
    return parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

// Writes the files first and the problems after them, so the order between a file and a problem is
// lost: "lonely.png a.obj" gives "mesh:a.obj " and then the bracketed reason.
std::string describe(const FileArguments& arguments) {
    std::string text;
    for (const FileArgument& file : arguments.files) {
        const char* kind = file.kind == FileArgumentKind::Scene  ? "scene"
                           : file.kind == FileArgumentKind::Mesh ? "mesh"
                                                                 : "texture";
        text += std::string(kind) + ":" + file.path + " ";
    }
    for (const std::string& problem : arguments.problems) text += "[" + problem + "] ";
    return text;
}

TEST(CommandLine, FilesAreClassifiedInOrderAndBadOnesSkippedWithAReason) {
    // A texture needs a model before it, and a scene in between breaks that link: t.png after
    // "a.obj s.json" is skipped, while B.PNG and c.png after b.OBJ are both kept. A bare "--" ends
    // the options and is itself neither a file nor a problem.
    const struct {
        std::vector<const char*> arguments;
        std::string expected;
    } rows[] = {
        {{}, ""},
        {{"a.obj"}, "mesh:a.obj "},
        {{"scene.json", "a.obj", "a.png", "b.OBJ", "B.PNG", "c.png"},
         "scene:scene.json mesh:a.obj texture:a.png mesh:b.OBJ texture:B.PNG texture:c.png "},
        {{"scene.glb", "photo.jpg", "parts.GLTF"}, "mesh:scene.glb texture:photo.jpg mesh:parts.GLTF "},
        {{"a.obj", "photo.jpg", "b.obj", "PHOTO.JPEG", "lonely.jpg"},
         "mesh:a.obj texture:photo.jpg mesh:b.obj texture:PHOTO.JPEG texture:lonely.jpg "},
        {{"lonely.jpeg", "a.obj"},
         "mesh:a.obj [Skipped lonely.jpeg: a .jpeg textures the model given before it, and there is none] "},
        {{"lonely.png", "a.obj"},
         "mesh:a.obj [Skipped lonely.png: a .png textures the model given before it, and there is none] "},
        {{"a.obj", "s.json", "t.png"},
         "mesh:a.obj scene:s.json [Skipped t.png: a .png textures the model given before it, and there is none] "},
        {{"notes.txt", "noextension", "dir/"},
         "[Skipped notes.txt: not a .json scene, an .obj, .gltf or .glb model or a .png or .jpg texture] "
         "[Skipped noextension: not a .json scene, an .obj, .gltf or .glb model or a .png or .jpg texture] "
         "[Skipped dir/: not a .json scene, an .obj, .gltf or .glb model or a .png or .jpg texture] "},
        {{"--fullscreen", "a.obj"}, "mesh:a.obj [Skipped the unknown option --fullscreen (see --help)] "},
        {{"--", "--odd name.obj", "-"},
         "mesh:--odd name.obj [Skipped -: not a .json scene, an .obj, .gltf or .glb model or a .png or .jpg texture] "},
    };
    for (const auto& row : rows) {
        const CommandLine line = parse(row.arguments);
        EXPECT_FALSE(line.showHelp);
        EXPECT_FALSE(line.showVersion);
        EXPECT_EQ(row.expected, describe(line.arguments));
    }
}

TEST(CommandLine, HelpAndVersionWinOverFiles) {
    EXPECT_TRUE(parse({"a.obj", "--help"}).showHelp);
    EXPECT_TRUE(parse({"-h"}).showHelp);
    EXPECT_TRUE(parse({"--version", "x.json"}).showVersion);
    EXPECT_FALSE(parse({"--", "--help"}).showHelp) << "after -- it is a file name";
    EXPECT_NE(std::string::npos, usageText("app").find("Usage: app [OPTION]... [FILE]..."));
    EXPECT_NE(std::string::npos, versionText().find("scene editor 1."));
}

TEST(CommandLine, DroppedFilesFollowTheSameRules) {
    EXPECT_EQ("mesh:/tmp/a.obj texture:/tmp/a.png scene:/tmp/--help.json ",
              describe(classifyFiles({"/tmp/a.obj", "/tmp/a.png", "/tmp/--help.json"})));
}

} // namespace
