/*
 * Creates 2D GL textures with fixed-size storage and sets how they are sampled, turning enum
 * values into GL constants through the tables below. The setters bind the texture to whichever
 * unit is active and leave it bound, replacing that unit's earlier 2D binding. The GL calls need a
 * current context.
 */
#include "gpu/texture.h"

namespace {

const GLint kWrapModes[] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER};
// Indexed by TextureFilter, so the order must match that enum. setFilter takes everything from
// NearestMipmapLinear on as a mipmap mode, so the two plain modes must stay first.
const GLint kFilterModes[] = {GL_NEAREST,
                              GL_LINEAR,
                              GL_NEAREST_MIPMAP_LINEAR,
                              GL_LINEAR_MIPMAP_LINEAR,
                              GL_NEAREST_MIPMAP_NEAREST,
                              GL_LINEAR_MIPMAP_NEAREST};
const GLenum kInternalFormats[] = {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8};

} // namespace

// Stores the given name and makes no GL call.
Texture2D::Texture2D(GLuint texture_id) : id(texture_id) {}

Texture2D::Texture2D(GLuint texture_width, GLuint texture_height, TextureFormat format)
    : width(texture_width), height(texture_height) {
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexStorage2D(GL_TEXTURE_2D, 1, kInternalFormats[format], static_cast<GLsizei>(width),
                   static_cast<GLsizei>(height));
    mipmapped = false;
    setFilter(Nearest, Nearest);
    setWrap(Repeat, Repeat, Repeat);
}

void Texture2D::bind(GLuint unit) {
    // The unit stays active afterwards, so a later setWrap or setFilter binds there too.
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, id);
}

// The third mode is ignored: a 2D texture has no R coordinate.
void Texture2D::setWrap(TextureWrap s, TextureWrap t, TextureWrap) {
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kWrapModes[s]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kWrapModes[t]);
}

void Texture2D::setFilter(TextureFilter min, TextureFilter mag) {
    glBindTexture(GL_TEXTURE_2D, id);
    if (min >= NearestMipmapLinear) {
        glGenerateMipmap(GL_TEXTURE_2D);
        mipmapped = true;
    }
    // Magnification has no mipmap modes; those fall back to nearest.
    if (mag >= NearestMipmapLinear) mag = Nearest;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kFilterModes[min]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, kFilterModes[mag]);
}

void Texture2D::release() { glDeleteTextures(1, &id); }

// Not built yet: PNG decoding and upload come with the GPU-resources work. Until then
// every path yields the failure value.
Texture2D loadTexture2D(const std::string&) { return Texture2D(0); }
