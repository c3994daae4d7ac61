/*
 * Saves small RGB images through savePixelsAsPng and checks both the file and the reported result.
 * One test decodes the written file with lodepng and compares it byte for byte with the flipped
 * input. The other feeds a table of bad requests and checks the status together with the text
 * describePngSave makes of it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <lodepng.h>

#include "formats/png_encoder.h"

namespace {

namespace fs = std::filesystem;

// GL reads the bottom row first; the file must show the top row first.
TEST(ImageFile, PixelsAreWrittenTopRowFirstAndDecodeBackExactly) {
    const unsigned width = 3;
    const unsigned height = 2;
    const std::vector<unsigned char> bottomUp = {
        10,  20, 30, 40, 50,  60, 70, 80, 90,  // bottom row
        200, 0,  0,  0,  200, 0,  0,  0,  200, // top row
    };
    const fs::path path = fs::temp_directory_path() / ("image-" + std::to_string(::getpid()) + ".png");
    const PngSaveResult saved = savePixelsAsPng(path.string(), bottomUp, width, height);
    ASSERT_TRUE(saved.saved()) << describePngSave(saved);

    std::vector<unsigned char> decoded;
    unsigned w = 0;
    unsigned h = 0;
    // Asking for LCT_RGB at 8 bits makes lodepng convert to three bytes a pixel, so the comparison
    // below does not depend on the colour type stored in the file.
    ASSERT_EQ(0u, lodepng::decode(decoded, w, h, path.string(), LCT_RGB, 8));
    fs::remove(path);
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    const std::vector<unsigned char> topDown = {200, 0, 0, 0, 200, 0, 0, 0, 200, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    EXPECT_EQ(topDown, decoded);
}

TEST(ImageFile, RefusesPixelsThatDoNotFitTheSizeAndSaysWhyASaveFailed) {
    // The first row has 5 bytes where 2 x 1 pixels need 2 * 1 * 3 = 6.
    const struct {
        const char* path;
        std::vector<unsigned char> pixels;
        unsigned width;
        unsigned height;
        PngSaveStatus status;
        const char* reason;
    } rows[] = {
        {"/tmp/never.png", std::vector<unsigned char>(5), 2, 1, PngSaveStatus::PixelsDoNotMatchSize, "do not match"},
        {"/tmp/never.png", {}, 0, 0, PngSaveStatus::EmptyImage, "the view is empty"},
        {"/no/such/folder/a.png", std::vector<unsigned char>(3, 0), 1, 1, PngSaveStatus::SaveFailed, "cannot create"},
    };
    for (const auto& row : rows) {
        const PngSaveResult result = savePixelsAsPng(row.path, row.pixels, row.width, row.height);
        EXPECT_EQ(row.status, result.status) << row.reason;
        EXPECT_NE(std::string::npos, describePngSave(result).find(row.reason)) << describePngSave(result);
    }
    EXPECT_FALSE(fs::exists("/tmp/never.png"));
}

} // namespace
