/*
 * Creates 2D textures, sets their sampling and fills them from decoded images. Pixels arrive by
 * one of two routes: uploadTexture2D sends a whole image in one call, while TextureUpload
 * allocates storage first and sends a band of rows with each step(). Both store RGBA8, accept RGB
 * or RGBA rows, and change the unpack alignment only around an upload that needs it. The Texture2D
 * setters work through the texture binding of the active unit and leave their texture bound there.
 */
#include "gl/texture.h"

#include "formats/png_decoder.h"

#include <algorithm>

namespace {

// These three tables are indexed by the numeric value of their enum, so entries must keep the
// enum's order and a new enum value needs its entry at the same position.
const GLint kWrapModes[] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER};
const GLint kFilterModes[] = {GL_NEAREST,
                              GL_LINEAR,
                              GL_NEAREST_MIPMAP_LINEAR,
                              GL_LINEAR_MIPMAP_LINEAR,
                              GL_NEAREST_MIPMAP_NEAREST,
                              GL_LINEAR_MIPMAP_NEAREST};
const GLenum kInternalFormats[] = {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8};

GLint wrapMode(TextureWrap wrap) { return kWrapModes[static_cast<int>(wrap)]; }
GLint filterMode(TextureFilter filter) { return kFilterModes[static_cast<int>(filter)]; }
GLenum internalFormat(TextureFormat format) { return kInternalFormats[static_cast<int>(format)]; }

// The filters from NearestMipmapLinear on read the mipmap levels.
bool readsMipmaps(TextureFilter filter) { return filter >= TextureFilter::NearestMipmapLinear; }

} // namespace

Texture2D::Texture2D(GLuint texture_id) : id(texture_id) {}

Texture2D::Texture2D(GLuint texture_width, GLuint texture_height, TextureFormat format)
    : width(texture_width), height(texture_height) {
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // Immutable storage with a single level: a mipmap filter set later has only level 0 to read.
    glTexStorage2D(GL_TEXTURE_2D, 1, internalFormat(format), static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    mipmapped = false;
    setFilter(TextureFilter::Nearest, TextureFilter::Nearest);
    setWrap(TextureWrap::Repeat, TextureWrap::Repeat, TextureWrap::Repeat);
}

// Leaves this unit active, so later setWrap and setFilter calls bind there too.
void Texture2D::bind(GLuint unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, id);
}

// The third mode is ignored, since a 2D texture has no R coordinate.
void Texture2D::setWrap(TextureWrap s, TextureWrap t, TextureWrap) {
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapMode(s));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapMode(t));
}

void Texture2D::setFilter(TextureFilter min, TextureFilter mag) {
    glBindTexture(GL_TEXTURE_2D, id);
    // The levels are built from the pixels present now; pixels uploaded later do not reach them
    // until this runs again.
    if (readsMipmaps(min)) {
        glGenerateMipmap(GL_TEXTURE_2D);
        mipmapped = true;
    }
    // Magnification has no mipmap modes; those fall back to nearest.
    if (readsMipmaps(mag)) mag = TextureFilter::Nearest;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filterMode(min));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filterMode(mag));
}

// The id keeps its old number, which the GL may hand out again, so the object must not be used
// after this.
void Texture2D::release() { glDeleteTextures(1, &id); }

// Needs a current context. If the query leaves no positive value, the side limit is 0.
PngLimits textureLimits() {
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    return PngLimits{static_cast<std::uint32_t>(max_side > 0 ? max_side : 0), kMaxImagePixels};
}

namespace {

// Uploads packed rows of RGBA, or of opaque RGB that the GL completes with alpha 1, into
// RGBA8 storage. RGBA rows always meet the default unpack alignment of 4; RGB rows of
// an odd width need 1, which is set for this upload alone.
void uploadPixels(const DecodedImage& image) {
    const bool rgb = image.channels == 3;
    GLint alignment = 4;
    // Tests the row's byte length: a width of 2 gives 6 bytes and needs realigning, a width of 4
    // gives 12 and does not.
    const bool realign = rgb && (3 * image.width) % 4 != 0;
    if (realign) {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                 rgb ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.get());
    if (realign) glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

} // namespace

TextureUpload::TextureUpload(const DecodedImage& image) : image_(image) {
    // The calls here name the texture directly, so starting an upload does not disturb what is
    // bound.
    glCreateTextures(GL_TEXTURE_2D, 1, &texture_.id);
    texture_.width = image.width;
    texture_.height = image.height;
    // Immutable storage, made once: the rows then go in by bands.
    glTextureStorage2D(texture_.id, 1, GL_RGBA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height));
    glTextureParameteri(texture_.id, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(texture_.id, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTextureParameteri(texture_.id, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTextureParameteri(texture_.id, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// Sends the next band of rows and returns true once the last row is in. Calling it again after
// that does nothing and returns true.
bool TextureUpload::step(std::size_t max_bytes) {
    if (rowsDone_ == image_.height) return true;
    const std::size_t row_bytes = std::size_t{image_.width} * image_.channels;
    // Takes as many whole rows as fit in max_bytes, but at least one, so each call makes progress
    // even if a single row exceeds the budget. For 10 rows of 300 bytes and a budget of 1000, the
    // bands are 3, 3, 3 and 1 rows; a budget of 100 sends one row at a time.
    const auto rows = static_cast<unsigned>(
        std::min<std::size_t>(image_.height - rowsDone_, std::max<std::size_t>(1, max_bytes / row_bytes)));
    const bool rgb = image_.channels == 3;
    GLint alignment = 4;
    const bool realign = rgb && row_bytes % 4 != 0;
    if (realign) {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    // rowsDone_ gives both the target row and the source offset, so it may advance only after this
    // call.
    glTextureSubImage2D(texture_.id, 0, 0, static_cast<GLint>(rowsDone_), static_cast<GLsizei>(image_.width),
                        static_cast<GLsizei>(rows), rgb ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE,
                        image_.rgba.get() + row_bytes * rowsDone_);
    // The alignment is context-wide state, so other uploads would inherit the 1.
    if (realign) glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    rowsDone_ += rows;
    return rowsDone_ == image_.height;
}

Texture2D loadTexture2D(const std::string& path) {
    return uploadTexture2D(decodePngFile(path, textureLimits(), PngPixels::RgbWhenOpaque));
}

Texture2D uploadTexture2D(const DecodedImage& image) {
    // An image without pixels becomes a texture with id 0, and no GL call is made.
    if (!image.hasPixels()) return Texture2D(0);

    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    uploadPixels(image);

    Texture2D ret(id);
    ret.mipmapped = false;
    // The GL's default minification filter reads mipmaps; with only level 0 uploaded, the texture
    // would be incomplete under it.
    ret.setFilter(TextureFilter::Nearest, TextureFilter::Nearest);
    ret.setWrap(TextureWrap::Repeat, TextureWrap::Repeat, TextureWrap::Repeat);
    // The constructor used above takes only the id, so the size is filled in here.
    ret.width = image.width;
    ret.height = image.height;
    return ret;
}
