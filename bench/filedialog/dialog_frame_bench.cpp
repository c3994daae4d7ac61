// One GUI frame with the file dialog open on a directory of 100,000 entries, against a
// frame with it open on a directory of 10. Frames run in a Dear ImGui context without a
// window (no back end): what is compared is the CPU work of building the frame, which
// is all the dialog adds; the GPU draws the same few visible rows either way. Each
// dialog is opened first (the opening lists the directory and is not counted), then the
// two alternate frame by frame and the medians are compared.
//
//   filedialog_frame_bench [entries (100000)] [frames (300)]

#include "bench_tree.h"
#include "filedialog/file_dialog.h"
#include "filedialog/file_dialog_seam.h"

#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

const char kFilters[] = ".obj\0.png\0\0";

// A GUI context of the editor's window size with its font atlas built, as the back end
// would leave it, and no settings file.
ImGuiContext* makeGuiContext() {
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1000.0f, 800.0f);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    return context;
}

// One frame of the dialog in its own context; the vertices it drew.
int dialogFrame(ImGuiContext* context, FileDialog& dialog) {
    ImGui::SetCurrentContext(context);
    ImGui::NewFrame();
    dialog.show("Choose a file");
    ImGui::Render();
    return ImGui::GetDrawData()->TotalVtxCount;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t entries = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 300;
    if (entries == 0 || frames <= 0) {
        std::fprintf(stderr, "usage: %s [entries] [frames]\n", argv[0]);
        return 2;
    }
    BenchTree big(entries), small(10);
    if (!big.made() || !small.made()) return 1;

    ImGuiContext* bigContext = makeGuiContext();
    ImGuiContext* smallContext = makeGuiContext();
    FileDialog bigDialog(big.path()), smallDialog(small.path());
    bigDialog.open(kFilters, "");
    smallDialog.open(kFilters, "");
    // A few frames let the windows settle.
    for (int i = 0; i < 3; ++i) {
        dialogFrame(bigContext, bigDialog);
        dialogFrame(smallContext, smallDialog);
    }
    const int bigVertices = dialogFrame(bigContext, bigDialog);
    const int smallVertices = dialogFrame(smallContext, smallDialog);
    if (FileDialogSeam::folder(bigDialog).rows().size() != entries + 1 ||
        FileDialogSeam::folder(smallDialog).rows().size() != 11) {
        std::fprintf(stderr, "the dialogs did not list every entry\n");
        return 1;
    }

    std::vector<double> bigTimes, smallTimes;
    for (int i = 0; i < frames; ++i) {
        bigTimes.push_back(timeMilliseconds([&] { dialogFrame(bigContext, bigDialog); }));
        smallTimes.push_back(timeMilliseconds([&] { dialogFrame(smallContext, smallDialog); }));
    }
    ImGui::DestroyContext(bigContext);
    ImGui::DestroyContext(smallContext);

    const double bigMedian = median(bigTimes), smallMedian = median(smallTimes);
    char detail[256];
    std::snprintf(detail, sizeof(detail),
                  "dialog frame on %zu entries %.4f ms (%d vertices), on 10 entries %.4f ms (%d vertices), %d frames",
                  entries, bigMedian, bigVertices, smallMedian, smallVertices, frames);
    printGoal("3 dialog frame, 100k vs 10 entries", bigMedian / smallMedian, "<=", 2.0, detail,
              ratioSpread(bigTimes, smallTimes));
    return 0;
}
