// The JPEG decoder on files the tests encode, and the texture reader that picks the PNG
// or the JPEG decoder by what a file holds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/jpeg_decoder.h"
#include "formats/texture_file.h"
#include "jpeg_fixtures.h"
#include "png_fixtures.h"

namespace {

// Small images of known colours are encoded in memory, decoded again, and sampled at a few points
// with a tolerance that covers lossy compression. The same fixtures go through three entries: a
// byte buffer, an opened file with an observer that can stop the read, and the texture reader that
// looks at the content. The status is asserted before pixels are sampled, since a refused image
// has none to point at. All decodes share these limits, and one test expects their numbers in the
// failure message.
const ImageLimits kLimits{16384, kMaxImagePixels};

struct Rgb {
    int r;
    int g;
    int b;
};

// These are the quarters of the quarteredRgb fixture in reading order, the order in which
// expectCorners takes its colours: top left, top right, bottom left, bottom right.
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kWhite{255, 255, 255};

Rgb pixelAt(const DecodedImage& image, unsigned x, unsigned y) {
    // Rows are packed without padding, so pixel (8, 4) of a 32 pixel wide RGBA image starts at
    // byte (4 * 32 + 8) * 4 = 544, and at 408 with three channels. Nothing is checked here: the
    // image must hold pixels and x and y must lie inside it.
    const unsigned char* pixel = image.rgba.get() + (std::size_t{y} * image.width + x) * image.channels;
    return {pixel[0], pixel[1], pixel[2]};
}

// JPEG is lossy: flat blocks come back within a few steps at quality 95.
::testing::AssertionResult near(const Rgb& expected, const Rgb& actual) {
    // The bound is inclusive and per channel: for an expected 255, 243 still passes and 242 fails.
    if (std::abs(expected.r - actual.r) <= 12 && std::abs(expected.g - actual.g) <= 12 &&
        std::abs(expected.b - actual.b) <= 12)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << expected.r << ", " << expected.g << ", " << expected.b
                                         << ") got (" << actual.r << ", " << actual.g << ", " << actual.b << ")";
}

// The colours a quarter of the way in from each corner: top left, top right, bottom
// left, bottom right.
void expectCorners(const DecodedImage& image, const Rgb (&corners)[4], const std::string& what) {
    // The points come from the decoded size, so they also fit an image whose sides were swapped. A
    // 32x16 image is sampled at columns 8 and 23 and rows 4 and 11, well away from the colour
    // borders at column 16 and row 8, where compression may blend neighbours.
    const unsigned left = image.width / 4;
    const unsigned right = image.width - 1 - image.width / 4;
    const unsigned top = image.height / 4;
    const unsigned bottom = image.height - 1 - image.height / 4;
    EXPECT_TRUE(near(corners[0], pixelAt(image, left, top))) << what << ", top left";
    EXPECT_TRUE(near(corners[1], pixelAt(image, right, top))) << what << ", top right";
    EXPECT_TRUE(near(corners[2], pixelAt(image, left, bottom))) << what << ", bottom left";
    EXPECT_TRUE(near(corners[3], pixelAt(image, right, bottom))) << what << ", bottom right";
}

TEST(JpegDecoder, DecodesColourGreyAndCmykIntoRgbaOrRgb) {
    for (const bool progressive : {false, true}) {
        const Bytes jpeg = encodeJpeg(TestJpeg{32, 16, quarteredRgb(32, 16), false, progressive});
        const std::string what = progressive ? "progressive" : "baseline";
        const DecodedJpeg rgba = decodeJpeg(jpeg.data(), jpeg.size(), kLimits);
        ASSERT_EQ(JpegStatus::Decoded, rgba.status) << what << ": " << describeJpegFailure(rgba, kLimits);
        EXPECT_EQ(32u, rgba.width);
        EXPECT_EQ(16u, rgba.height);
        ASSERT_EQ(4u, rgba.channels);
        expectCorners(rgba, {kRed, kGreen, kBlue, kWhite}, what + " RGBA");
        // JPEG stores no alpha, so the decoder has to fill in an opaque fourth byte.
        EXPECT_EQ(255, rgba.rgba.get()[3]) << what;
        const DecodedJpeg rgb = decodeJpeg(jpeg.data(), jpeg.size(), kLimits, ImagePixels::RgbWhenOpaque);
        ASSERT_EQ(3u, rgb.channels) << what;
        expectCorners(rgb, {kRed, kGreen, kBlue, kWhite}, what + " RGB");
    }

    Bytes grey(16 * 16);
    // The first 128 samples are the upper eight rows of 16. The step from 40 to 200 thus falls
    // between two rows of 8x8 blocks, and each block stays flat.
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = i < 128 ? 40 : 200;
    const Bytes grey_jpeg = encodeJpeg(TestJpeg{16, 16, grey, true});
    const DecodedJpeg grey_image = decodeJpeg(grey_jpeg.data(), grey_jpeg.size(), kLimits);
    ASSERT_EQ(JpegStatus::Decoded, grey_image.status);
    expectCorners(grey_image, {{40, 40, 40}, {40, 40, 40}, {200, 200, 200}, {200, 200, 200}}, "grey");

    // Inverted CMYK: 255 is no ink. Left half magenta and yellow ink (red), right half
    // no ink but half black.
    Bytes cmyk;
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 16; ++x) {
            // With inverted values each colour is its ink value scaled by black: the left half
            // gives 255 * 255 / 255 = 255 for red and 0 for green and blue, the right half 255 *
            // 128 / 255 = 128 for all three. The change at column 8 is again a block border.
            if (x < 8)
                cmyk.insert(cmyk.end(), {255, 0, 0, 255});
            else
                cmyk.insert(cmyk.end(), {255, 255, 255, 128});
        }
    const Bytes cmyk_jpeg = encodeCmykJpeg(16, 16, cmyk);
    for (const ImagePixels pixels : {ImagePixels::Rgba, ImagePixels::RgbWhenOpaque}) {
        const DecodedJpeg image = decodeJpeg(cmyk_jpeg.data(), cmyk_jpeg.size(), kLimits, pixels);
        ASSERT_EQ(JpegStatus::Decoded, image.status) << describeJpegFailure(image, kLimits);
        EXPECT_EQ(pixels == ImagePixels::Rgba ? 4u : 3u, image.channels);
        expectCorners(image, {kRed, {128, 128, 128}, kRed, {128, 128, 128}}, "CMYK");
        if (pixels == ImagePixels::Rgba) {
            EXPECT_EQ(255, image.rgba.get()[3]);
        }
    }
}

// A camera held on its side writes the pixels as its sensor saw them and says in EXIF
// how they are to be turned; every viewer shows them turned.
TEST(JpegDecoder, TurnsThePixelsAsTheExifOrientationSays) {
    // The image is encoded once and only the orientation tag varies below. Its sides differ, so a
    // missing swap of width and height shows in the size.
    const Bytes stored = encodeJpeg(TestJpeg{32, 16, quarteredRgb(32, 16)});
    // Each of the eight rows has its own arrangement of corners, so one turn or mirroring can't
    // pass for another. Orientation 6, for example, is a quarter turn clockwise: the stored bottom
    // left, blue, comes to the top left and the stored top left, red, to the top right.
    const struct {
        unsigned orientation;
        bool swapsSides;
        Rgb corners[4]; // as shown: top left, top right, bottom left, bottom right
    } cases[] = {
        {1, false, {kRed, kGreen, kBlue, kWhite}}, {2, false, {kGreen, kRed, kWhite, kBlue}},
        {3, false, {kWhite, kBlue, kGreen, kRed}}, {4, false, {kBlue, kWhite, kRed, kGreen}},
        {5, true, {kRed, kBlue, kGreen, kWhite}},  {6, true, {kBlue, kRed, kWhite, kGreen}},
        {7, true, {kWhite, kGreen, kBlue, kRed}},  {8, true, {kGreen, kWhite, kRed, kBlue}},
    };
    for (const auto& c : cases) {
        // EXIF data declares its own byte order, and both orders are valid.
        for (const bool little_endian : {true, false}) {
            const std::string what =
                "orientation " + std::to_string(c.orientation) + (little_endian ? ", little-endian" : ", big-endian");
            const Bytes jpeg = withExifOrientation(stored, c.orientation, little_endian);
            for (const ImagePixels pixels : {ImagePixels::Rgba, ImagePixels::RgbWhenOpaque}) {
                const DecodedJpeg image = decodeJpeg(jpeg.data(), jpeg.size(), kLimits, pixels);
                ASSERT_EQ(JpegStatus::Decoded, image.status) << what;
                // The field reports the tag that was found, although the pixels are already
                // turned. A caller that turned them again by it would undo the result.
                EXPECT_EQ(static_cast<int>(c.orientation), image.orientation) << what;
                EXPECT_EQ(c.swapsSides ? 16u : 32u, image.width) << what;
                EXPECT_EQ(c.swapsSides ? 32u : 16u, image.height) << what;
                expectCorners(image, c.corners, what);
            }
        }
    }
    // Values outside 1 to 8 are no orientation at all.
    for (const unsigned unknown : {0u, 9u, 65535u}) {
        const Bytes jpeg = withExifOrientation(stored, unknown, true);
        const DecodedJpeg image = decodeJpeg(jpeg.data(), jpeg.size(), kLimits);
        ASSERT_EQ(JpegStatus::Decoded, image.status);
        // An unknown value is reported as 1, not passed on, and the pixels stay as stored. The
        // values tried are those just below and above the valid range and the largest that 16 bits
        // hold.
        EXPECT_EQ(1, image.orientation) << unknown;
        expectCorners(image, {kRed, kGreen, kBlue, kWhite}, "orientation " + std::to_string(unknown));
    }
}

// Noise, so the file is larger than the decoder's first look at it.
Bytes noiseJpeg(unsigned side) {
    Bytes pixels(std::size_t{side} * side * 3);
    unsigned seed = 7;
    for (unsigned char& value : pixels) {
        // The fixed seed gives the same pixels on each run, and unsigned overflow wraps by
        // definition. The byte is taken from bits 16 to 23 because the low bits of such a
        // generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        value = static_cast<unsigned char>(seed >> 16);
    }
    return encodeJpeg(TestJpeg{side, side, pixels});
}

TEST(JpegFile, ReadsTheWholeFileThroughTheObserverAndStopsWhenItSaysSo) {
    const Bytes jpeg = noiseJpeg(512);
    ASSERT_GT(jpeg.size(), 256u * 1024) << "the fixture must be larger than the first look";
    const std::string path = writeTempBytes("noise.jpg", jpeg);
    const DecodedJpeg from_memory = decodeJpeg(jpeg.data(), jpeg.size(), kLimits);
    ASSERT_EQ(JpegStatus::Decoded, from_memory.status);

    RegularFile file;
    ASSERT_EQ(FileOpenStatus::Opened, file.open(path));
    std::vector<std::uint64_t> told;
    // The observer gets a running total, not the size of each block, which is why the last number
    // told must equal the file size. Returning true lets the read go on.
    const DecodedJpeg from_file = decodeJpegFile(file, kLimits, ImagePixels::Rgba, [&](std::uint64_t bytes) {
        told.push_back(bytes);
        return true;
    });
    ASSERT_EQ(JpegStatus::Decoded, from_file.status) << describeJpegFailure(from_file, kLimits);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(jpeg.size(), told.back());
    // The comparison is exact, without the tolerance of near: the same compressed bytes must give
    // the same 1048576 bytes of RGBA.
    EXPECT_EQ(0, std::memcmp(from_memory.rgba.get(), from_file.rgba.get(), std::size_t{512} * 512 * 4))
        << "the file read in blocks decodes to other pixels than its bytes";

    RegularFile again;
    ASSERT_EQ(FileOpenStatus::Opened, again.open(path));
    int calls = 0;
    // The first call returns true and the second false, so the read is stopped midway. That is
    // reported as Unreadable, without partial pixels.
    const DecodedJpeg stopped =
        decodeJpegFile(again, kLimits, ImagePixels::Rgba, [&](std::uint64_t) { return ++calls < 2; });
    EXPECT_EQ(JpegStatus::Unreadable, stopped.status);
    EXPECT_FALSE(stopped.hasPixels());
}

// A header that declares more pixels than the limits allow ends the read: the megabytes
// behind it are never read.
TEST(JpegFile, RefusesFromTheHeaderBeforeReadingTheRest) {
    Bytes bomb = noiseJpeg(512);
    const std::size_t frame = startOfFrameAt(bomb);
    ASSERT_LT(frame, bomb.size());
    // From the frame marker on come two bytes of marker, two of length and one of precision, then
    // height and width with two bytes each, high byte first. 0xEAEA is 234 * 256 + 234 = 60138.
    bomb[frame + 5] = bomb[frame + 6] = bomb[frame + 7] = bomb[frame + 8] = 0xEA; // 60138 x 60138
    const std::string path = writeTempBytes("bomb.jpg", bomb);
    RegularFile file;
    ASSERT_EQ(FileOpenStatus::Opened, file.open(path));
    std::uint64_t most = 0;
    const DecodedJpeg image = decodeJpegFile(file, kLimits, ImagePixels::Rgba, [&](std::uint64_t bytes) {
        most = bytes;
        return true;
    });
    EXPECT_EQ(JpegStatus::TooLarge, image.status);
    // The declared size is kept even for a refused image, because the failure message quotes it.
    EXPECT_EQ(60138u, image.width);
    EXPECT_LE(most, 256u * 1024) << "read past the header of a refused file";
    EXPECT_EQ("refused, its header declares 60138x60138 pixels, more than 16384 a side or 67108864 in all",
              describeJpegFailure(image, kLimits));
}

TEST(TextureFile, ChoosesTheDecoderByWhatTheFileHoldsNotByItsName) {
    const Bytes jpeg = encodeJpeg(TestJpeg{32, 16, quarteredRgb(32, 16)});
    const Bytes png = encodePng(TestPng{2, 1, LCT_RGB, 8, {0, 0, 255, 255, 255, 0}, {}});
    // The headers survive the cut, so the failure text can still name the 32x16 size.
    const Bytes cut(jpeg.begin(), jpeg.end() - 16); // inside the image data
    const struct {
        const char* name;
        Bytes bytes;
        TextureStatus status;
        ImageFileFormat format;
        std::string failure;
    } cases[] = {
        {"photo.png", jpeg, TextureStatus::Decoded, ImageFileFormat::Jpeg, ""},
        {"image.jpg", png, TextureStatus::Decoded, ImageFileFormat::Png, ""},
        {"notes.png",
         {'h', 'e', 'l', 'l', 'o', '\n'},
         TextureStatus::NotAnImage,
         ImageFileFormat::Unknown,
         "not a PNG or JPEG image"},
        {"empty.jpg", {}, TextureStatus::NotAnImage, ImageFileFormat::Unknown, "not a PNG or JPEG image"},
        {"cut.png", cut, TextureStatus::Refused, ImageFileFormat::Jpeg,
         "the 32x16 image in it is damaged or cut short (the file ends inside the image data)"},
    };
    for (const auto& c : cases) {
        const std::string path = writeTempBytes(c.name, c.bytes);
        const DecodedTexture texture = decodeTextureFile(path, kLimits, ImagePixels::RgbWhenOpaque);
        EXPECT_EQ(c.status, texture.status) << c.name;
        EXPECT_EQ(c.format, texture.format) << c.name;
        if (c.status != TextureStatus::Decoded) {
            EXPECT_EQ(c.failure, describeTextureFailure(texture, kLimits)) << c.name;
            EXPECT_FALSE(texture.hasPixels()) << c.name;
            continue;
        }
        ASSERT_TRUE(texture.hasPixels()) << c.name;
        // Both fixtures are opaque, so RgbWhenOpaque gives three channels whichever decoder ran.
        EXPECT_EQ(3u, texture.channels) << c.name;
        if (c.format == ImageFileFormat::Jpeg) {
            expectCorners(texture, {kRed, kGreen, kBlue, kWhite}, c.name);
        } else {
            // The PNG has just two pixels, blue and yellow, so they are read directly.
            EXPECT_TRUE(near(kBlue, pixelAt(texture, 0, 0))) << c.name;
            EXPECT_TRUE(near({255, 255, 0}, pixelAt(texture, 1, 0))) << c.name;
        }
        // The same bytes from memory.
        const DecodedTexture from_memory = decodeTexture(c.bytes.data(), c.bytes.size(), kLimits);
        EXPECT_EQ(c.format, from_memory.format) << c.name;
        EXPECT_TRUE(from_memory.hasPixels()) << c.name;
    }
    // A path that can't be opened has its own message, distinct from that of the empty file above,
    // which opens but holds no image.
    EXPECT_EQ("not a readable regular file of at most 1 GiB",
              describeTextureFailure(decodeTextureFile("/no/such/texture.jpg", kLimits), kLimits));
}

} // namespace
