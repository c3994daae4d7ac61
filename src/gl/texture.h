#pragma once

#include <string>

#include <glad/gl.h>

#include "formats/png_decoder.h"

enum class TextureWrap { Repeat, MirroredRepeat, ClampToEdge, ClampToBorder };
enum class TextureFilter {
    Nearest,
    Linear,
    NearestMipmapLinear,
    LinearMipmapLinear,
    NearestMipmapNearest,
    LinearMipmapNearest
};
enum class TextureFormat { R8, RG8, RGB8, RGBA8 };

// A texture object, independent of its target.
class ITexture {
public:
    virtual void bind(GLuint unit) = 0;
    virtual void setWrap(TextureWrap s, TextureWrap t, TextureWrap r) = 0;
    virtual void setFilter(TextureFilter min, TextureFilter mag) = 0;
    virtual void release() = 0;
    virtual bool isMipmapped() = 0;

protected:
    // Textures are plain values, never destroyed through the interface.
    ~ITexture() = default;
};

// A GL_TEXTURE_2D. A plain handle: copies share the GL texture, and nothing is deleted
// unless release() is called.
class Texture2D : public ITexture {
public:
    Texture2D() = default;
    explicit Texture2D(GLuint texture_id);
    Texture2D(GLuint texture_width, GLuint texture_height, TextureFormat format);
    Texture2D(const Texture2D&) = default;
    Texture2D& operator=(const Texture2D&) = default;

    void bind(GLuint unit) override;
    void setWrap(TextureWrap s, TextureWrap t, TextureWrap r) override;
    void setFilter(TextureFilter min, TextureFilter mag) override;
    void release() override;
    bool isMipmapped() override { return mipmapped; }
    // False for the texture of a load that failed, which holds no GL texture.
    bool valid() const { return id != 0; }

    GLuint id = 0;
    GLuint width = 0;
    GLuint height = 0;
    bool mipmapped = false;
};

// Decodes a PNG file into an RGBA8 texture with nearest filtering and repeat wrapping.
// Any failure gives a texture that is not valid() and creates no GL object.
Texture2D loadTexture2D(const std::string& path);

// The GL's own limit on a side and the editor's on the pixel count, which loadTexture2D
// checks from a file's header before decoding it. Asks the current GL context.
PngLimits textureLimits();

// The GL half of loadTexture2D: uploads an image already decoded (on any thread, by any
// of the editor's decoders) into a new texture with the same settings; an image without
// pixels gives a texture that is not valid(). GUI thread only, with its context current.
Texture2D uploadTexture2D(const DecodedImage& image);

// Uploads a decoded image into a new texture a band of rows at a time, so that no one
// frame copies all of a big image: the constructor makes the texture's storage, each
// step() fills the next rows, at least one and as many as fit in a given number of
// bytes, and once step() has returned true, texture() is what uploadTexture2D would have
// made. image must be decoded and outlive the upload. GUI thread only, with its context
// current; no binding is changed.
class TextureUpload {
public:
    explicit TextureUpload(const DecodedImage& image);
    TextureUpload(const TextureUpload&) = delete;
    TextureUpload& operator=(const TextureUpload&) = delete;

    // True once every row is in.
    bool step(std::size_t max_bytes);
    const Texture2D& texture() const { return texture_; }
    // Deletes what was made, for an upload that will not be finished.
    void abandon() { texture_.release(); }

private:
    const DecodedImage& image_;
    Texture2D texture_;
    unsigned rowsDone_ = 0;
};
