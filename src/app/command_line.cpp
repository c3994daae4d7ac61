#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#ifndef EDITOR_VERSION
#define EDITOR_VERSION "unknown"
#endif

namespace {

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
    bool objectToTexture = false;
    for (const std::string& path : paths) {
        const std::string extension = lowerExtension(path);
        if (extension == ".json") {
            result.files.push_back({FileArgumentKind::Scene, path});
            objectToTexture = false;
        } else if (extension == ".obj") {
            result.files.push_back({FileArgumentKind::Mesh, path});
            objectToTexture = true;
        } else if (extension == ".png") {
            if (objectToTexture)
                result.files.push_back({FileArgumentKind::Texture, path});
            else
                result.problems.push_back("Skipped " + path + ": a .png textures the .obj given before it, and there is none");
        } else {
            result.problems.push_back("Skipped " + path + ": not a .json scene, an .obj mesh or a .png texture");
        }
    }
    return result;
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine commandLine;
    std::vector<std::string> paths;
    std::vector<std::string> unknownOptions;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            commandLine.showHelp = true;
        } else if (!optionsEnded && argument == "--version") {
            commandLine.showVersion = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            unknownOptions.push_back("Skipped the unknown option " + argument + " (see --help)");
        } else {
            paths.push_back(argument);
        }
    }
    commandLine.arguments = classifyFiles(paths);
    commandLine.arguments.problems.insert(commandLine.arguments.problems.begin(), unknownOptions.begin(),
                                          unknownOptions.end());
    return commandLine;
}

std::string usageText(const std::string& program) {
    return "Usage: " + program + " [OPTION]... [FILE]...\n"
           "A 3D scene editor. Opens the files given, in order:\n"
           "  scene.json     opens the scene (replacing what came before)\n"
           "  model.obj      adds an object with this mesh\n"
           "  image.png      textures the object added by the .obj just before it\n"
           "Files dropped on the window are opened the same way.\n"
           "\n"
           "Options:\n"
           "  -h, --help     print this help and exit\n"
           "      --version  print the version and exit\n"
           "  --             treat every later argument as a file\n";
}

std::string versionText() { return std::string("scene editor ") + EDITOR_VERSION + "\n"; }
