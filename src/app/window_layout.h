#pragma once

#include <string>
#include <string_view>

// Where the editor's windows were and how large (Dear ImGui's layout, imgui.ini) is a
// setting of the user's, kept in the editor's config folder whatever folder it is started
// from. The editor reads and writes the file itself instead of leaving it to Dear ImGui,
// which writes into the working directory and not atomically.
class WindowLayout {
public:
    // folder is the editor's config folder (configFolder()); empty when none is known.
    explicit WindowLayout(std::string folder);

    // Takes the layout file from Dear ImGui and gives it the saved layout, if any. Call
    // after ImGui::CreateContext and before the first frame.
    void restore();
    // Saves the layout when Dear ImGui says it has changed (a few seconds after a window
    // was moved or resized). Call after each frame.
    void saveWhenAsked();
    // Saves the layout as it is now. Call at exit, before ImGui::DestroyContext.
    void save();

    // The saved layout's bytes; empty when none was saved yet, or when the file cannot be
    // read, which warns.
    std::string read();
    // Replaces the file with bytes atomically, making the folder first when it is missing
    // (so a run that never saves leaves no folder behind). Bytes the file already holds
    // are not written again. A failure warns, and the editor goes on with the layout it has.
    void write(std::string_view bytes);

    const std::string& path() const { return path_; }

private:
    // One warning a run: a config folder that cannot be written fails every save alike.
    void warnOnce(const std::string& text);

    std::string folder_;
    std::string path_;
    // What the file holds as far as this run knows.
    std::string saved_;
    bool warned_ = false;
};
