#pragma once

// What the editor is asked to open at start (app [FILE...]) or when files are dropped on
// its window. Pure classification: nothing is read here.

#include <string>
#include <vector>

enum class FileArgumentKind {
    Scene,   // .json: replaces the scene
    Mesh,    // .obj: adds an object; .gltf or .glb: adds the model's objects
    Texture, // .png, .jpg or .jpeg: textures the object added by the .obj before it
};

struct FileArgument {
    FileArgumentKind kind;
    std::string path;
};

struct FileArguments {
    std::vector<FileArgument> files;   // in the order given
    std::vector<std::string> problems; // one line per argument that is skipped
};

struct CommandLine {
    bool showHelp = false;
    bool showVersion = false;
    FileArguments arguments;
};

// Options: --help (-h), --version, and "--" after which every argument is a file.
CommandLine parseCommandLine(int argc, const char* const* argv);

// Paths without options, as a drop gives them. The extension decides, in any letter case;
// an image without an .obj before it (or only with a .json after that) is skipped with a
// problem, since it would have no object of its own to texture.
FileArguments classifyFiles(const std::vector<std::string>& paths);

std::string usageText(const std::string& program);
std::string versionText();
