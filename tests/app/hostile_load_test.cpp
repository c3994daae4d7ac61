// What the user sees when the file they confirm in the dialog cannot be used, be it
// picked, typed or hostile: one line on standard error saying which file and why, and
// the scene as it was. Each row runs the real request path (dialog, "Ok", loader) under
// a time and memory bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/editor.h"
#include "bounded_run.h"
#include "dialog_folder.h"
#include "scene/scene.h"
#include "filedialog/file_dialog.h"
#include "filedialog/file_dialog_seam.h"
#include "gl_test_context.h"
#include "headless_gui.h"

namespace {

namespace fs = std::filesystem;

const char kDialog[] = "Choose File";

enum class Request { Mesh, Texture };

struct Row {
    const char* typed;
    Request request;
    const char* reason;
};

class HostileLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        sharedGlWindow();
        MeshAsset cube;
        cube.name = "cube.obj";
        SceneObject object;
        object.mesh = scene.meshes.add(cube);
        object.name = "cube.obj";
        TextureAsset sun;
        sun.name = "sun.png";
        object.texture = scene.textures.add(sun);
        scene.addObject(object);

        folder = freshFolderInTheDialog("hostile-load");
    }

    void TearDown() override { fs::remove_all(folder); }

    void writeFile(const std::string& name, const std::string& contents) {
        std::ofstream(folder / name, std::ios::binary) << contents;
    }

    void frame() {
        editor.loads.advance(scene, editor.history);
        gui.frame([this] { editor.requests.showDialog(scene, editor.history, editor.loads); });
    }

    // Asks for a file, confirms name with "Ok" and returns what went to standard error.
    std::string confirm(Request request, const std::string& name) {
        if (request == Request::Mesh) {
            editor.requests.loadMeshRequested = true;
        } else {
            editor.requests.requestTexture(scene.objectAt(0).id());
        }
        frame(); // the dialog opens
        FileDialogSeam::typeName(FileDialog::instance(), name);
        gui.press(HeadlessGui::widgetId(HeadlessGui::window(kDialog), "Ok"));
        testing::internal::CaptureStderr();
        frame();
        // The file is read on the loader thread; its line comes in a later frame.
        while (editor.loads.inProgress()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frame();
        }
        return testing::internal::GetCapturedStderr();
    }

    // The scene as SetUp made it: one cube object, textured with the default texture.
    void expectSceneUnchanged(const std::string& row) {
        EXPECT_EQ(1, scene.objectCount()) << row;
        EXPECT_EQ(1, scene.meshes.size()) << row;
        EXPECT_EQ(1, scene.textures.size()) << row;
        EXPECT_EQ(scene.textures[0], scene.objectAt(0).texture) << row;
        EXPECT_FALSE(editor.requests.loadMeshRequested || editor.requests.loadTextureRequested) << row;
    }

    // One whole line: "Could not load the <kind> <path>: <reason>".
    void expectOneLine(const std::string& message, Request request, const std::string& reason, const std::string& row) {
        const std::string kind = request == Request::Mesh ? "mesh" : "texture";
        const std::string expected = "Could not load the " + kind + " " + FileDialog::instance().filePathName() + ": ";
        EXPECT_EQ(0u, message.find(expected)) << row << ": " << message;
        EXPECT_NE(std::string::npos, message.find(reason, expected.size())) << row << ": " << message;
        EXPECT_EQ(1, std::count(message.begin(), message.end(), '\n')) << row << ": " << message;
        EXPECT_EQ('\n', message.empty() ? '\0' : message.back()) << row;
    }

    void makeSocket(const std::string& name) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (folder / name).string();
        ASSERT_LT(path.size(), sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
        ::close(fd);
    }

    void runRows(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            const std::string label = std::string(row.request == Request::Mesh ? "mesh " : "texture ") + "\"" +
                                      std::string(row.typed).substr(0, 40) + "\"";
            std::string message;
            RowCost cost;
            {
                InProcessBound bound(label);
                message = confirm(row.request, row.typed);
                cost = bound.finish();
            }
            expectOneLine(message, row.request, row.reason, label);
            expectSceneUnchanged(label);
            expectWithinRowBounds(cost, "load " + label);
        }
    }

    HeadlessGui gui;
    Scene scene;
    Editor editor{scene};
    fs::path folder;
};

TEST_F(HostileLoadTest, TypedNamesThatNameNoUsableFileGetOneLineAndChangeNothing) {
    fs::create_directories(folder / "sub");
    ASSERT_EQ(0, ::mkfifo((folder / "pipe").c_str(), 0644));
    makeSocket("sock");
    const std::string long_name(256, 'n');
    std::string long_path;
    while (long_path.size() < 5000) long_path += "deep/";

    const char* const kCannotOpen = "it cannot be opened";
    const char* const kNoTexture = "not a readable regular file";
    const char* const kMissing = "it does not exist";
    std::vector<Row> rows;
    const struct {
        std::string typed;
        const char* meshReason;
        const char* textureReason;
    } names[] = {
        {"~", kMissing, kMissing},                  // no shell here: a file called ~, which is missing
        {long_name, kCannotOpen, kNoTexture},       // longer than a name may be
        {long_path, kMissing, kMissing},            // the input keeps 1023 bytes of it, in folders not there
        {"pipe", "not a regular file", kNoTexture}, // a FIFO, refused without waiting for a writer
        {"sock", kCannotOpen, kNoTexture},          // a socket cannot be opened as a file
        {"sub/missing.obj/", kMissing, kMissing},   // a file's name made a folder's
    };
    std::vector<std::string> keep; // the rows point into these
    for (const auto& name : names) keep.push_back(name.typed);
    for (std::size_t i = 0; i < keep.size(); ++i) {
        rows.push_back({keep[i].c_str(), Request::Mesh, names[i].meshReason});
        rows.push_back({keep[i].c_str(), Request::Texture, names[i].textureReason});
    }
    runRows(rows);
}

// A typed name that names a folder is no file to load: the dialog enters the folder and
// stays open, nothing is said and nothing loads.
TEST_F(HostileLoadTest, TypedFoldersAreEnteredAndLoadNothing) {
    fs::create_directories(folder / "sub");
    fs::create_directories(folder / "a");
    const struct {
        std::string typed;
        fs::path entered;
    } names[] = {
        {"", folder}, // the folder itself
        {".", folder},
        {"..", folder.parent_path()},
        {"sub/", folder / "sub"}, // a trailing slash
        {"a/../../..", folder.parent_path().parent_path()},
        {"sub", folder / "sub"},
    };
    FileDialog& dialog = FileDialog::instance();
    for (const auto& name : names) {
        for (const Request request : {Request::Mesh, Request::Texture}) {
            const std::string label =
                std::string(request == Request::Mesh ? "mesh " : "texture ") + "\"" + name.typed + "\"";
            FileDialogSeam::browseTo(dialog, folder.string());
            EXPECT_EQ("", confirm(request, name.typed)) << label;
            EXPECT_TRUE(dialog.isOpen()) << label;
            EXPECT_EQ(name.entered.string(), dialog.path()) << label;
            gui.press(HeadlessGui::widgetId(HeadlessGui::window(kDialog), "Cancel"));
            frame();
            EXPECT_FALSE(dialog.isOpen()) << label;
            expectSceneUnchanged(label);
        }
    }
}

TEST_F(HostileLoadTest, HostileFilesGetOneLineSayingWhyAndChangeNothing) {
    writeFile("negative.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -5 -6 -7\n");
    writeFile("huge-index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4294967297\n");
    writeFile("long-line.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf" + std::string(50u << 20, ' ') + "1 2 3\n");
    writeFile("empty.obj", "");
    writeFile("empty.png", "");
    writeFile("text.png", "not an image\n");
    // A 69-byte file declaring 100000 x 100000 pixels.
    const unsigned char kHugeHeader[] = {0x89, 'P', 'N', 'G',  '\r', '\n', 0x1a, '\n', 0,    0, 0, 13, 'I', 'H', 'D',
                                         'R',  0,   1,   0x86, 0xa0, 0,    1,    0x86, 0xa0, 8, 6, 0,  0,   0};
    std::string huge(reinterpret_cast<const char*>(kHugeHeader), sizeof kHugeHeader);
    {
        // The header's checksum, over its type and data: without it the file is no PNG.
        std::uint32_t table_crc = 0xffffffffu;
        for (std::size_t i = 12; i < huge.size(); ++i) {
            table_crc ^= static_cast<unsigned char>(huge[i]);
            for (int bit = 0; bit < 8; ++bit) table_crc = (table_crc >> 1) ^ (0xedb88320u & (0u - (table_crc & 1u)));
        }
        table_crc ^= 0xffffffffu;
        for (int shift = 24; shift >= 0; shift -= 8) huge += static_cast<char>((table_crc >> shift) & 0xff);
    }
    writeFile("huge.png", huge);
    ASSERT_EQ(0, ::symlink("/dev/zero", (folder / "to-zero").c_str()));

    runRows({
        {"negative.obj", Request::Mesh, "no drawable triangles in it"},
        {"huge-index.obj", Request::Mesh, "no drawable triangles in it"},
        {"long-line.obj", Request::Mesh, "a line longer than 2 MiB"},
        {"empty.obj", Request::Mesh, "no drawable triangles in it"},
        {"to-zero", Request::Mesh, "not a regular file"},
        {"empty.png", Request::Texture, "not a PNG or JPEG image"},
        {"text.png", Request::Texture, "not a PNG or JPEG image"},
        {"huge.png", Request::Texture, "declares 100000x100000 pixels"},
        {"to-zero", Request::Texture, "not a readable regular file"},
    });
}

} // namespace
