/*
 * Turns the program's arguments into an ordered list of files to open, plus one line of text for
 * each argument it skips. parseCommandLine separates options from paths and passes the paths to
 * classifyFiles, which goes by extension and by what came earlier in the list. Nothing is printed
 * or opened here: the help, the version and the problems are returned to the caller.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#ifndef EDITOR_VERSION
#define EDITOR_VERSION "unknown"
#endif

namespace {

// Only the last extension counts, so "a.tar.PNG" gives ".png"; a name without one gives an empty
// string, which classifyFiles reports as a problem. The lambda takes an unsigned char because
// tolower is undefined for negative values other than EOF.
std::string lowerExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

} // namespace

FileArguments classifyFiles(const std::vector<std::string>& paths) {
    FileArguments result;
    // Whether an .obj came before and no scene has replaced its object since.
    bool object_to_texture = false;
    for (const std::string& path : paths) {
        const std::string extension = lowerExtension(path);
        if (extension == ".json") {
            result.files.push_back({FileArgumentKind::Scene, path});
            object_to_texture = false;
        } else if (extension == ".obj" || extension == ".gltf" || extension == ".glb") {
            result.files.push_back({FileArgumentKind::Mesh, path});
            object_to_texture = true;
        } else if (extension == ".png" || extension == ".jpg" || extension == ".jpeg") {
            // A texture leaves the flag set, so in "a.obj b.png c.png" both images are kept, while
            // in "a.obj s.json b.png" the image is skipped.
            if (object_to_texture)
                result.files.push_back({FileArgumentKind::Texture, path});
            else
                result.problems.push_back("Skipped " + path + ": a " + extension +
                                          " textures the model given before it, and there is none");
        } else {
            result.problems.push_back("Skipped " + path +
                                      ": not a .json scene, an .obj, .gltf or .glb model or a .png or .jpg texture");
        }
    }
    return result;
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine command_line;
    std::vector<std::string> paths;
    std::vector<std::string> unknown_options;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Only the first "--" is consumed; a later one is taken as a path.
        if (!options_ended && argument == "--") {
            options_ended = true;
        } else if (!options_ended && (argument == "--help" || argument == "-h")) {
            // Parsing goes on after this, so later arguments are still sorted and both flags can
            // be set.
            command_line.showHelp = true;
        } else if (!options_ended && argument == "--version") {
            // The length test lets a lone "-" through as a path.
            command_line.showVersion = true;
        } else if (!options_ended && argument.size() > 1 && argument[0] == '-') {
            unknown_options.push_back("Skipped the unknown option " + argument + " (see --help)");
        } else {
            paths.push_back(argument);
        }
    }
    command_line.arguments = classifyFiles(paths);
    // classifyFiles returns a whole new result, so the option problems are held apart until now.
    // They go in front of the file problems, even when the option came after the file.
    command_line.arguments.problems.insert(command_line.arguments.problems.begin(), unknown_options.begin(),
                                           unknown_options.end());
    return command_line;
}

std::string usageText(const std::string& program) {
    return "Usage: " + program +
           " [OPTION]... [FILE]...\n"
           "A 3D scene editor. Opens the files given, in order:\n"
           "  scene.json     opens the scene (replacing what came before)\n"
           "  model.obj      adds an object with this mesh\n"
           "  model.glb      adds the objects of this glTF model (also .gltf)\n"
           "  image.png      textures the object added by the model just before it\n"
           "  image.jpg      the same, a JPEG image (also .jpeg)\n"
           "Files dropped on the window are opened the same way.\n"
           "\n"
           "Options:\n"
           "  -h, --help     print this help and exit\n"
           "      --version  print the version and exit\n"
           "  --             treat every later argument as a file\n";
}

std::string versionText() { return std::string("scene editor ") + EDITOR_VERSION + "\n"; }
