/*
 * Carries Dear ImGui's window layout between the library's memory and a file in the user's config
 * folder. Reading and writing meet in saved_, the bytes last read or successfully written, which
 * lets an unchanged layout skip the disk. A failure does not stop the editor: the first one posts
 * a warning, and later ones pass silently.
 */
#include "app/window_layout.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <imgui.h>
#include <sys/stat.h>

#include "app/messages.h"
#include "app/user_folders.h"
#include "formats/atomic_file.h"
#include "formats/regular_file.h"

namespace {

constexpr const char* kLayoutFileName = "imgui.ini";
// Dear ImGui writes a few hundred bytes for the editor's windows; anything much larger is
// not a layout it wrote.
constexpr std::size_t kLayoutSizeLimit = 4 * 1024 * 1024;
constexpr const char* kDefaultsUsed = "; the windows start in their default places";
constexpr const char* kNotKept = "; this run's window layout will not be kept";

// The panel at first: tall enough for the rows above, a few lines of the object list and
// the selected object's block.
constexpr char kFirstLayout[] = "[Window][Debug##Default]\nPos=60,60\nSize=400,700\nCollapsed=0\n";

} // namespace

// path_ is built from folder_, which is declared first and so set first; the parameter has been
// moved from by then. An empty folder keeps the path empty, where joining would give "/imgui.ini"
// at the root.
WindowLayout::WindowLayout(std::string folder)
    : folder_(std::move(folder)), path_(folder_.empty() ? std::string() : folder_ + "/" + kLayoutFileName) {}

void WindowLayout::restore() {
    ImGuiIO& io = ImGui::GetIO();
    // Null stops Dear ImGui from loading and saving a file by itself; it then raises
    // WantSaveIniSettings instead, which saveWhenAsked watches.
    io.IniFilename = nullptr;
    std::string layout = read();
    if (layout.empty()) layout = kFirstLayout;
    ImGui::LoadIniSettingsFromMemory(layout.data(), layout.size());
}

void WindowLayout::saveWhenAsked() {
    ImGuiIO& io = ImGui::GetIO();
    if (!io.WantSaveIniSettings) return;
    // Dear ImGui leaves clearing the flag to the application; left set, it would ask for a save on
    // every frame.
    io.WantSaveIniSettings = false;
    save();
}

void WindowLayout::save() {
    std::size_t size = 0;
    // The text belongs to Dear ImGui, so it is only viewed here and used at once.
    const char* bytes = ImGui::SaveIniSettingsToMemory(&size);
    write(std::string_view(bytes, size));
}

std::string WindowLayout::read() {
    if (path_.empty()) return std::string();
    struct stat status {};
    if (::stat(path_.c_str(), &status) != 0) {
        // No layout saved yet (or no config folder yet): the first run's layout.
        if (errno == ENOENT || errno == ENOTDIR) return std::string();
        warnOnce("Could not read the window layout " + path_ + ": " + std::strerror(errno) + kDefaultsUsed);
        return std::string();
    }
    RegularFile file;
    std::vector<unsigned char> bytes;
    // Opening and reading decide the outcome; the earlier status only picks the warning's words.
    if (file.open(path_) != FileOpenStatus::Opened || file.readAll(bytes, kLayoutSizeLimit) != FileReadStatus::Read) {
        warnOnce("Could not read the window layout " + path_ +
                 (S_ISREG(status.st_mode) ? std::string(": it cannot be read or is too large")
                                          : std::string(": it is not a regular file")) +
                 kDefaultsUsed);
        return std::string();
    }
    saved_.assign(bytes.begin(), bytes.end());
    return saved_;
}

void WindowLayout::write(std::string_view bytes) {
    if (bytes == saved_) return;
    const std::string folder_problem = ensureFolder(folder_);
    if (!folder_problem.empty()) {
        warnOnce("Could not save the window layout: " +
                 (folder_.empty() ? std::string("no config folder is known (neither XDG_CONFIG_HOME nor HOME is set)")
                                  : "the folder " + folder_ + " could not be made (" + folder_problem + ")") +
                 kNotKept);
        return;
    }
    const SaveResult result = saveFileAtomically(path_, bytes);
    if (!result.saved()) {
        warnOnce("Could not save the window layout to " + path_ + ": " + describeSave(result) + kNotKept);
        return;
    }
    // Updated only after a successful save, so a layout that failed to save still differs from
    // saved_ and is tried again at the next request.
    saved_.assign(bytes);
}

void WindowLayout::warnOnce(const std::string& text) {
    if (warned_) return;
    warned_ = true;
    postMessage(MessageKind::Warning, text);
}
