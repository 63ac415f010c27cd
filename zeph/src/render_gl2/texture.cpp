#include "zeph/render_gl2/texture.h"

#include "zeph/core/assert.h"
#include "zeph/render_gl2/gl_error.h"
#include "zeph/utils/image.h"
#include "zeph/utils/image_loader.h"
#include "zeph/utils/mipmap.h"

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
    return upload(image, mipmapLevels(image));
}

bool Texture::upload(const Image& image, const std::vector<Image>& levels)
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
    GLenum refused = glGetError();
    GLint level = 0;
    for (auto below = levels.begin(); refused == GL_NO_ERROR && below != levels.end(); ++below) {
        ZEPH_ASSERT(below->format() == image.format());
        glTexImage2D(GL_TEXTURE_2D, ++level, GLint(format), below->width(), below->height(), 0, format,
                     GL_UNSIGNED_BYTE, below->data().data());
        refused = glGetError();
    }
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
    // A shorter chain than the full one still samples as complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level);
    ZEPH_GL_CHECK();
    _width = uint16_t(image.width());
    _height = uint16_t(image.height());
    return true;
}

bool Texture::uploadCopyOf(const Texture& source)
{
    ZEPH_ASSERT(source.isValid());
    glBindTexture(GL_TEXTURE_2D, source._id);
    GLint internal = 0, maxLevel = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    const GLenum glFormat = internal == GL_RGB ? GL_RGB : GL_RGBA;
    const PixelFormat format = internal == GL_RGB ? FormatRGB : FormatRGBA;
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<Image> levels;
    std::vector<uint8_t> pixels;
    for (GLint level = 0; level <= maxLevel; ++level) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        pixels.resize(size_t(w) * size_t(h) * size_t(bytesPerPixel(format)));
        glGetTexImage(GL_TEXTURE_2D, level, glFormat, GL_UNSIGNED_BYTE, pixels.data());
        levels.emplace_back(w, h, format, pixels.data());
    }
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    ZEPH_GL_CHECK();
    const Image base = std::move(levels.front());
    levels.erase(levels.begin());
    return upload(base, levels);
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
    return loader->image().isValid() && upload(loader->image(), loader->mipmaps());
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
