// Textures as the GL holds them after loadTexture2D: texels read back with
// glGetTextureImage and parameters read back from the texture object.

#include <gtest/gtest.h>

#include <string>

#include "gl_test_context.h"
#include "gl/texture.h"
#include "png_fixtures.h"

namespace {

// Queries the texture by its id, so the bindings and the active unit stay as the test left them. A
// query the GL refuses writes nothing, and the result is then 0.
GLint textureParameter(GLuint id, GLenum what) {
    GLint value = 0;
    glGetTextureParameteriv(id, what, &value);
    return value;
}

// A level that was never made reports a width of 0, which is how the filter test tells whether
// mipmaps exist.
GLint levelParameter(GLuint id, GLint level, GLenum what) {
    GLint value = 0;
    glGetTextureLevelParameteriv(id, level, what, &value);
    return value;
}

// Reads level 0 back as four bytes a texel, whatever the source image held. Rows are width * 4
// bytes, a multiple of the GL's default pack alignment of 4, so no padding comes between them: a 3
// x 5 texture gives exactly 60 bytes. The first factor is widened so that the product is computed
// in size_t.
Bytes texels(const Texture2D& texture) {
    Bytes rgba(std::size_t{texture.width} * texture.height * 4);
    glGetTextureImage(texture.id, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(rgba.size()), rgba.data());
    return rgba;
}

GLint integer(GLenum what) {
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
}

class TextureTest : public ::testing::Test {
protected:
    void SetUp() override { sharedGlWindow(); }
    // Runs even when an ASSERT ended the body early, so a test that switched units can't leave the
    // next one on the wrong unit.
    void TearDown() override { glActiveTexture(GL_TEXTURE0); }

    // The same file name serves each load; the texture is complete on return, so a later load may
    // overwrite the file.
    Texture2D load(const TestPng& png) { return loadTexture2D(writeTempBytes("texture.png", encodePng(png))); }
};

TEST_F(TextureTest, EveryPngBecomesAnRgba8TextureOfItsSize) {
    // A png is given as width, height, colour type, bits per channel, raw samples and an RGBA
    // palette. In the palette case the first sample is 1, which picks the second group of four,
    // 200 100 50 128. In the 16-bit case samples are stored high byte first, so 0x12 0x34 becomes
    // 0x12. Grey with alpha spreads its grey: 60 70 becomes 60 60 60 70.
    struct Case {
        const char* name;
        TestPng png;
        Bytes rgba; // expected texels, top row first
    } cases[] = {
        {"grey",
         {2, 2, LCT_GREY, 8, {0, 85, 170, 255}, {}},
         {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
        {"palette with transparency",
         {2, 2, LCT_PALETTE, 8, {1, 0, 2, 1}, {10, 20, 30, 255, 200, 100, 50, 128, 1, 2, 3, 4}},
         {200, 100, 50, 128, 10, 20, 30, 255, 1, 2, 3, 4, 200, 100, 50, 128}},
        {"16 bits per channel keeps the high bytes",
         {2, 1, LCT_RGB, 16, {0x12, 0x34, 0xab, 0xcd, 0xff, 0x00, 0x00, 0xff, 0x80, 0x01, 0x7f, 0xfe}, {}},
         {0x12, 0xab, 0xff, 255, 0x00, 0x80, 0x7f, 255}},
        {"no alpha channel gives opaque texels",
         {2, 1, LCT_RGB, 8, {1, 2, 3, 250, 251, 252}, {}},
         {1, 2, 3, 255, 250, 251, 252, 255}},
        {"grey with alpha", {1, 2, LCT_GREY_ALPHA, 8, {60, 70, 200, 0}, {}}, {60, 60, 60, 70, 200, 200, 200, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Texture2D texture = load(c.png);
        // Without a texture the queries below would have nothing to ask about, so the test stops
        // here.
        ASSERT_NE(0u, texture.id);
        EXPECT_EQ(c.png.width, texture.width);
        EXPECT_EQ(c.png.height, texture.height);
        EXPECT_EQ(GL_RGBA8, levelParameter(texture.id, 0, GL_TEXTURE_INTERNAL_FORMAT));
        EXPECT_EQ(static_cast<GLint>(c.png.width), levelParameter(texture.id, 0, GL_TEXTURE_WIDTH));
        EXPECT_EQ(static_cast<GLint>(c.png.height), levelParameter(texture.id, 0, GL_TEXTURE_HEIGHT));
        EXPECT_EQ(c.rgba, texels(texture));
    }
}

// Three pixels of four bytes make rows of 12 bytes: the top image row must land in
// texture row 0 and no row may be shifted.
TEST_F(TextureTest, OddSizedImageUploadsRowForRowWithoutFlip) {
    const unsigned width = 3;
    const unsigned height = 5;
    Bytes rgba;
    // Red follows the column and green the row, so each texel differs from the others and a shift
    // or a flip shows. The last one, x = 2 and y = 4, is 160 240 7 249, so no value wraps past
    // 255.
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {static_cast<unsigned char>(x * 80), static_cast<unsigned char>(y * 60), 7,
                                     static_cast<unsigned char>(255 - x - y)});
    const Texture2D texture = load({width, height, LCT_RGBA, 8, rgba, {}});
    ASSERT_NE(0u, texture.id);
    EXPECT_EQ(rgba, texels(texture));
}

// A big image goes in by bands of rows over several frames: whatever the band, the
// texture is the one a whole upload makes, RGB rows of an odd width included.
TEST_F(TextureTest, AnUploadInBandsOfRowsMakesTheSameTexture) {
    // The RGB case is the delicate one: its rows are 5 * 3 = 15 bytes, and with an unpack
    // alignment of 4 the GL would step 16 bytes from row to row.
    struct Case {
        const char* name;
        unsigned width;
        LodePNGColorType type;
        unsigned channels;
    } cases[] = {{"RGBA", 3, LCT_RGBA, 4}, {"RGB of an odd width", 5, LCT_RGB, 3}};
    const unsigned height = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pixels;
        // 37 is odd, so the bytes i * 37 repeat only after 256 steps. The images have 84 and 105
        // bytes, so no two bytes of one image are equal and a misplaced one is noticed.
        for (unsigned i = 0; i < c.width * height * c.channels; ++i)
            pixels.push_back(static_cast<unsigned char>(i * 37));
        const Bytes file = encodePng({c.width, height, c.type, 8, pixels, {}});
        const DecodedPng image =
            decodePng(file.data(), file.size(), PngLimits{4096, 1u << 20}, PngPixels::RgbWhenOpaque);
        ASSERT_EQ(PngStatus::Decoded, image.status);
        Texture2D whole = uploadTexture2D(image);
        // Three sizes of band: less than one row, exactly three rows (45 bytes for the RGB image),
        // and more than the whole image.
        for (const std::size_t band : {std::size_t{1}, std::size_t{c.width * c.channels * 3}, std::size_t{1} << 20}) {
            TextureUpload upload(image);
            // Starts at 1 because the call that returns true ends the loop without being counted
            // in its body.
            int steps = 1;
            while (!upload.step(band)) ++steps;
            // For 7 rows, a band of one byte still moves a whole row each time, giving 7 steps; a
            // band of three rows goes 3 + 3 + 1, giving 3; the largest takes all of them at once.
            const int expected_steps = band == 1 ? 7 : band < (std::size_t{1} << 20) ? 3 : 1;
            EXPECT_EQ(expected_steps, steps) << "band of " << band << " bytes";
            Texture2D banded = upload.texture();
            EXPECT_EQ(texels(whole), texels(banded));
            EXPECT_EQ(GL_NEAREST, textureParameter(banded.id, GL_TEXTURE_MIN_FILTER));
            EXPECT_EQ(GL_REPEAT, textureParameter(banded.id, GL_TEXTURE_WRAP_T));
            // Pixel store state is global to the context. It must be back at the default of 4 when
            // the upload ends, or later uploads would read their rows with the wrong stride.
            EXPECT_EQ(4, integer(GL_UNPACK_ALIGNMENT));
            banded.release();
        }
        whole.release();

        TextureUpload abandoned(image);
        // One row of seven is in, so the texture exists but is unfinished when it is given up.
        abandoned.step(1);
        // The id is taken before abandon(), as it is needed afterwards to ask the GL about that
        // name.
        const GLuint id = abandoned.texture().id;
        abandoned.abandon();
        EXPECT_EQ(GL_FALSE, glIsTexture(id)) << "an abandoned upload leaves no texture";
    }
}

TEST_F(TextureTest, LoadedTextureHasNearestFilteringRepeatWrappingAndNoMipmaps) {
    Texture2D texture = load({1, 1, LCT_RGB, 8, {9, 9, 9}, {}});
    ASSERT_NE(0u, texture.id);
    // A new GL texture starts with GL_NEAREST_MIPMAP_LINEAR and GL_LINEAR, so these two values
    // prove that the load set both filters. Repeat wrapping is already the GL's default.
    EXPECT_EQ(GL_NEAREST, textureParameter(texture.id, GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(GL_NEAREST, textureParameter(texture.id, GL_TEXTURE_MAG_FILTER));
    EXPECT_EQ(GL_REPEAT, textureParameter(texture.id, GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_REPEAT, textureParameter(texture.id, GL_TEXTURE_WRAP_T));
    EXPECT_FALSE(texture.isMipmapped());
}

// A failed load must create nothing: in particular not a texture of undefined contents
// when the header was fine but the data was not.
TEST_F(TextureTest, FailuresGiveIdZeroAndCreateNoTexture) {
    // The cut file below keeps 40 bytes of this one: 8 of signature, 25 of the IHDR chunk and 7 of
    // what follows. The size can be read, but no pixel data can.
    const Bytes valid = encodePng({8, 8, LCT_RGBA, 8, Bytes(8 * 8 * 4, 90), {}});
    // The limit depends on the driver, so the case "wider than the GL allows" is made from it: one
    // texel more than the maximum.
    const GLint max_side = integer(GL_MAX_TEXTURE_SIZE);
    // Makes a PNG with a size but no image data. At four bytes a texel, 100000 x 100000 would need
    // 40 billion bytes, so that case must fail on the header's numbers.
    const auto header = [](unsigned width, unsigned height) {
        return concat({pngSignature(), ihdrChunk(width, height, 8, 6), pngChunk("IEND", {})});
    };
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing file", "/nonexistent/texture.png"},
        {"empty file", writeTempBytes("empty.png", {})},
        {"not a PNG", writeTempFile("text.png", "v 0 0 0\nf 1 1 1\n")},
        {"truncated after the header", writeTempBytes("cut.png", Bytes(valid.begin(), valid.begin() + 40))},
        {"100000 x 100000 header", writeTempBytes("huge.png", header(100000, 100000))},
        {"wider than the GL allows", writeTempBytes("wide.png", header(static_cast<unsigned>(max_side) + 1, 1))},
        {"a directory", std::string(EDITOR_SOURCE_DIR) + "/textures"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, after the files were written, so the counts belong to one load.
        GlCallRecorder recorder;
        const Texture2D texture = loadTexture2D(c.path);
        EXPECT_FALSE(texture.valid()) << c.name;
        EXPECT_EQ(0u, texture.id) << c.name;
        // The calls are counted as well as the id, because a texture made and then deleted would
        // also end in id 0.
        EXPECT_EQ(0, recorder.count("glGenTextures")) << c.name;
        EXPECT_EQ(0, recorder.count("glTexImage2D")) << c.name;
    }
}

TEST_F(TextureTest, SetFilterSetsBothFiltersAndMakesMipmapsForMipmappingModes) {
    using F = TextureFilter;
    // mipmapped follows the min filter alone: Linear with a mag of LinearMipmapLinear makes no
    // levels.
    struct Case {
        TextureFilter min, mag;
        GLint expectedMin, expectedMag;
        bool mipmapped;
    } cases[] = {
        {F::Nearest, F::Nearest, GL_NEAREST, GL_NEAREST, false},
        {F::Linear, F::Linear, GL_LINEAR, GL_LINEAR, false},
        {F::NearestMipmapLinear, F::Linear, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, true},
        {F::LinearMipmapLinear, F::Linear, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, true},
        {F::NearestMipmapNearest, F::Nearest, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, true},
        {F::LinearMipmapNearest, F::Linear, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, true},
        // Magnification has no mipmap modes: every one of them falls back to nearest,
        // even the linear ones.
        {F::Linear, F::LinearMipmapLinear, GL_LINEAR, GL_NEAREST, false},
        {F::Linear, F::LinearMipmapNearest, GL_LINEAR, GL_NEAREST, false},
        {F::Linear, F::NearestMipmapLinear, GL_LINEAR, GL_NEAREST, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "min " << static_cast<int>(c.min) << ", mag " << static_cast<int>(c.mag));
        // A fresh texture for each case, since levels once made stay and would spoil the cases
        // that expect none. The 64 bytes are 4 * 4 texels of 4 bytes.
        Texture2D texture = load({4, 4, LCT_RGBA, 8, Bytes(64, 200), {}});
        texture.setFilter(c.min, c.mag);
        EXPECT_EQ(c.expectedMin, textureParameter(texture.id, GL_TEXTURE_MIN_FILTER));
        EXPECT_EQ(c.expectedMag, textureParameter(texture.id, GL_TEXTURE_MAG_FILTER));
        EXPECT_EQ(c.mipmapped, texture.isMipmapped());
        // A 4 x 4 texture has levels of 4, 2 and 1 texels a side, so level 2 is the last of a full
        // chain; it reads 0 when no chain was made.
        EXPECT_EQ(c.mipmapped ? 1 : 0, levelParameter(texture.id, 2, GL_TEXTURE_WIDTH)) << "the 1x1 level exists";
    }
}

TEST_F(TextureTest, MipmappedStaysTrueAfterANonMipmappingFilter) {
    Texture2D texture = load({4, 4, LCT_RGBA, 8, Bytes(64, 200), {}});
    texture.setFilter(TextureFilter::LinearMipmapLinear, TextureFilter::Linear);
    texture.setFilter(TextureFilter::Linear, TextureFilter::Linear);
    // The flag tells that the levels exist, not that the current filter uses them.
    EXPECT_TRUE(texture.isMipmapped());
    EXPECT_EQ(GL_LINEAR, textureParameter(texture.id, GL_TEXTURE_MIN_FILTER));
}

TEST_F(TextureTest, SetWrapSetsSAndTAndLeavesR) {
    using W = TextureWrap;
    // s and t differ in each row, so swapping them would fail. r is never Repeat, so a value that
    // reached the GL would show in the last check.
    struct Case {
        TextureWrap s, t, r;
        GLint expectedS, expectedT;
    } cases[] = {
        {W::ClampToEdge, W::Repeat, W::MirroredRepeat, GL_CLAMP_TO_EDGE, GL_REPEAT},
        {W::MirroredRepeat, W::ClampToBorder, W::ClampToEdge, GL_MIRRORED_REPEAT, GL_CLAMP_TO_BORDER},
        {W::ClampToBorder, W::MirroredRepeat, W::ClampToBorder, GL_CLAMP_TO_BORDER, GL_MIRRORED_REPEAT},
    };
    for (const Case& c : cases) {
        Texture2D texture = load({1, 1, LCT_RGB, 8, {1, 2, 3}, {}});
        texture.setWrap(c.s, c.t, c.r);
        EXPECT_EQ(c.expectedS, textureParameter(texture.id, GL_TEXTURE_WRAP_S));
        EXPECT_EQ(c.expectedT, textureParameter(texture.id, GL_TEXTURE_WRAP_T));
        EXPECT_EQ(GL_REPEAT, textureParameter(texture.id, GL_TEXTURE_WRAP_R)) << "the GL's default, untouched";
    }
}

// The frame loop binds each textured object's texture to its own unit; binding must leave
// that unit active, and a texture loaded afterwards is made on it.
TEST_F(TextureTest, BindLeavesItsUnitActive) {
    Texture2D first = load({1, 1, LCT_RGB, 8, {1, 2, 3}, {}});
    // Leaves unit 0 active with nothing bound, wiping what the load may have left there; otherwise
    // the final check on unit 0 would mean nothing.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    first.bind(5);
    EXPECT_EQ(GL_TEXTURE0 + 5, integer(GL_ACTIVE_TEXTURE));
    EXPECT_EQ(static_cast<GLint>(first.id), integer(GL_TEXTURE_BINDING_2D));

    const Texture2D second = load({1, 1, LCT_RGB, 8, {4, 5, 6}, {}});
    EXPECT_EQ(GL_TEXTURE0 + 5, integer(GL_ACTIVE_TEXTURE));
    EXPECT_EQ(static_cast<GLint>(second.id), integer(GL_TEXTURE_BINDING_2D));
    // GL_TEXTURE_BINDING_2D answers for the active unit only, so unit 0 must be made active before
    // it is asked about.
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(0, integer(GL_TEXTURE_BINDING_2D)) << "unit 0 was not touched";
}

} // namespace
