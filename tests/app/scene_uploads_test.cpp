// How much of an upload a frame takes on: pieces until the frame's upload time is spent,
// never less than one.

#include "app/scene_uploads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// An upload of a number of pieces, each taking a set time; counts the pieces asked for.
struct PiecesUpload {
    int pieces;
    std::chrono::milliseconds eachTakes;
    int filled = 0;
    std::size_t largestPiece = 0;

    bool step(std::size_t max_bytes) {
        largestPiece = std::max(largestPiece, max_bytes);
        if (eachTakes.count() > 0) std::this_thread::sleep_for(eachTakes);
        return ++filled >= pieces;
    }
};

TEST(UploadForAFrame, QuickPiecesAllGoInOneFrame) {
    PiecesUpload upload{12, std::chrono::milliseconds(0)};
    EXPECT_TRUE(uploadForAFrame(upload)) << "a frame stopped after " << upload.filled << " of 12 quick pieces";
    EXPECT_EQ(upload.filled, 12);
    EXPECT_EQ(upload.largestPiece, kUploadPieceBytes);
}

TEST(UploadForAFrame, APieceLongerThanTheFrameTimeIsOneAFrame) {
    PiecesUpload upload{3, kUploadTimePerFrame + std::chrono::milliseconds(4)};
    for (int frame = 1; frame <= 2; ++frame) {
        EXPECT_FALSE(uploadForAFrame(upload)) << "frame " << frame;
        EXPECT_EQ(upload.filled, frame) << "pieces filled by frame " << frame;
    }
    EXPECT_TRUE(uploadForAFrame(upload));
    EXPECT_EQ(upload.filled, 3);
}

} // namespace
