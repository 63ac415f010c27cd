#include "zeph/render_gl2/texture.h"

#include "zeph/core/assert.h"
#include "zeph/render_gl2/gl_error.h"
#include "zeph/utils/image.h"
#include "zeph/utils/image_loader.h"

namespace zeph {

namespace {

GLint magFilter(unsigned flags)
{
    return (flags & Texture::MagMask) ? GL_LINEAR : GL_NEAREST;
}

GLint minFilter(unsigned flags)
{
    switch (flags & Texture::MinMask) {
    case Texture::MinLinear: return GL_LINEAR;
    case Texture::MinNearestMipmapNearest: return GL_NEAREST_MIPMAP_NEAREST;
    case Texture::MinLinearMipmapNearest: return GL_LINEAR_MIPMAP_NEAREST;
    case Texture::MinNearestMipmapLinear: return GL_NEAREST_MIPMAP_LINEAR;
    case Texture::MinLinearMipmapLinear: return GL_LINEAR_MIPMAP_LINEAR;
    default: return GL_NEAREST; // 0x018 and 0x01C have no meaning of their own
    }
}

GLint wrap(unsigned field, unsigned clamp, unsigned mirror)
{
    if (field == clamp) return GL_CLAMP_TO_EDGE;
    if (field == mirror) return GL_MIRRORED_REPEAT;
    return GL_REPEAT;
}

} // namespace

Texture::Texture(Texture&& other) noexcept
    : _id(other._id), _flags(other._flags), _width(other._width), _height(other._height),
      _loader(std::move(other._loader))
{
    other._id = 0;
    other._flags = 0;
    other._width = 0;
    other._height = 0;
}

Texture::~Texture()
{
    if (_id != 0) glDeleteTextures(1, &_id);
}

void Texture::setLoader(std::shared_ptr<ImageLoader> loader)
{
    ZEPH_ASSERT(!isValid() && !_loader);
    _loader = std::move(loader);
}

bool Texture::upload(const Image& image)
{
    ZEPH_ASSERT(image.isValid());
    GLenum format;
    switch (image.format()) {
    case FormatRGB: format = GL_RGB; break;
    case FormatRGBA: format = GL_RGBA; break;
    default: return false;
    }
    if (_id == 0) glGenTextures(1, &_id);
    glBindTexture(GL_TEXTURE_2D, _id);
    // Image rows are tightly packed; GL's default would expect RGB rows padded to 4 bytes.
    GLint unpackAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), image.width(), image.height(), 0, format, GL_UNSIGNED_BYTE,
                 image.data().data());
    const GLenum refused = glGetError();
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    if (refused != GL_NO_ERROR) {
        // Too large for the driver, or no memory left: a name without a picture would pass
        // for a texture, so none is kept.
        glDeleteTextures(1, &_id);
        _id = 0;
        _width = 0;
        _height = 0;
        if (refused == GL_OUT_OF_MEMORY) throw GLOutOfMemory();
        return false;
    }
    glGenerateMipmap(GL_TEXTURE_2D);
    ZEPH_GL_CHECK();
    _width = uint16_t(image.width());
    _height = uint16_t(image.height());
    return true;
}

bool Texture::upload()
{
    if (_id != 0) {
        ZEPH_ASSERT(!_loader);
        return true;
    }
    if (!_loader) return false;
    // Released whatever happens, a throwing upload included.
    std::shared_ptr<ImageLoader> loader = std::move(_loader);
    loader->wait();
    return loader->image().isValid() && upload(loader->image());
}

void Texture::setFlags(unsigned flags)
{
    _flags = flags;
    glBindTexture(GL_TEXTURE_2D, _id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter(flags));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter(flags));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(flags & WrapSMask, ClampS, MirrorS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(flags & WrapTMask, ClampT, MirrorT));
    ZEPH_GL_CHECK();
}

} // namespace zeph
