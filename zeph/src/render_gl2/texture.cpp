/*
 * Holds one OpenGL texture, fills it from a decoded image or another texture, and keeps filters,
 * wrapping and mipmaps in step with its flags. Pictures from a loader, an Image or _readBack() all
 * go through _upload(), which applies the flags last. While the id is 0 there is no picture, and
 * setFlags() only stores the flags for later. Uploading, reading back and applying flags bind the
 * texture to the active unit and leave it bound.
 */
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

// Serves both axes: field holds the flag bits of one axis, and a value that is neither clamp nor
// mirror repeats.
GLint wrap(unsigned field, unsigned clamp, unsigned mirror)
{
    if (field == clamp) return GL_CLAMP_TO_EDGE;
    if (field == mirror) return GL_MIRRORED_REPEAT;
    return GL_REPEAT;
}

} // namespace

bool Texture::samplesMipmaps(unsigned flags)
{
    const GLint min = minFilter(flags);
    // The two plain filters read level 0 alone; the other four need the smaller levels too.
    return min != GL_NEAREST && min != GL_LINEAR;
}

Texture::Texture(Texture&& other) noexcept
    : _id(other._id), _flags(other._flags), _hasChain(other._hasChain), _width(other._width), _height(other._height),
      _loader(std::move(other._loader))
{
    other._id = 0;
    other._flags = 0;
    other._hasChain = false;
    other._width = 0;
    other._height = 0;
}

Texture::~Texture()
{
    if (_id != 0) glDeleteTextures(1, &_id);
}

void Texture::setLoader(std::shared_ptr<ImageLoader> loader)
{
    // A loader may be set only once and only before there is a picture, since upload() expects a
    // name or a loader but not both.
    ZEPH_ASSERT(!isValid() && !_loader);
    _loader = std::move(loader);
}

bool Texture::upload(const Image& image)
{
    ZEPH_ASSERT(image.isValid());
    // The smaller levels are computed only when the current filter reads them; setFlags() adds
    // them later if that changes.
    return _upload(image, samplesMipmaps(_flags) ? mipmapLevels(image) : std::vector<Image>());
}

// Sends image as level 0 and the entries of levels as level 1 and onwards. False means an
// unsupported pixel format or a refusal by the driver; running out of memory throws instead.
bool Texture::_upload(const Image& image, const std::vector<Image>& levels)
{
    ZEPH_ASSERT(image.isValid());
    GLenum format;
    switch (image.format()) {
    case FormatRGB: format = GL_RGB; break;
    case FormatRGBA: format = GL_RGBA; break;
    default: return false;
    }
    // A further upload keeps the existing name, so adding a mipmap chain does not change id().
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
    // Put back before the result is looked at, so the failure path leaves the setting as it was
    // too.
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    if (refused != GL_NO_ERROR) {
        // Too large for the driver, or no memory left: a name without a picture would pass
        // for a texture, so none is kept.
        glDeleteTextures(1, &_id);
        _id = 0;
        _hasChain = false;
        _width = 0;
        _height = 0;
        if (refused == GL_OUT_OF_MEMORY) throw GLOutOfMemory();
        return false;
    }
    // Levels above the last one uploaded are never read: a texture without a chain, or with a
    // shorter one, still samples as complete under every filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level);
    // A 1 by 1 picture is a full chain by itself. Without that case, setFlags() with a mipmap
    // filter would read it back and upload it again on every call.
    _hasChain = !levels.empty() || (image.width() == 1 && image.height() == 1);
    _width = uint16_t(image.width());
    _height = uint16_t(image.height());
    _applyFlags();
    return true;
}

// Fetches level 0 from GL as an Image. The texture must hold a picture.
Image Texture::_readBack() const
{
    glBindTexture(GL_TEXTURE_2D, _id);
    GLint internal = 0, w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    const PixelFormat format = internal == GL_RGB ? FormatRGB : FormatRGBA;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * size_t(bytesPerPixel(format)));
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // The vector has no room for row padding: an RGB row 3 pixels wide takes 9 bytes, but with an
    // alignment of 4 GL would write rows 12 bytes apart and run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format == FormatRGB ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    ZEPH_GL_CHECK();
    return Image(w, h, format, std::move(pixels));
}

// Whether the copy gets a mipmap chain depends on the flags of this texture, not on those of the
// source.
bool Texture::uploadCopyOf(const Texture& source)
{
    ZEPH_ASSERT(source.isValid());
    return upload(source._readBack());
}

// Waits for the pending loader and uploads its picture. True means a picture is present. False
// means there was no loader, no valid image or an upload that failed; since the loader is gone by
// then, another call does not try again.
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
    if (_id == 0) return; // applied when a picture arrives
    // The first change to a mipmap filter rebuilds the texture from its own level 0. Going back to
    // a plain filter keeps the chain, so a later return to mipmaps costs no second upload.
    if (samplesMipmaps(flags) && !_hasChain) {
        upload(_readBack()); // applies the flags
        return;
    }
    _applyFlags();
}

void Texture::_applyFlags()
{
    glBindTexture(GL_TEXTURE_2D, _id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter(_flags));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter(_flags));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(_flags & WrapSMask, ClampS, MirrorS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(_flags & WrapTMask, ClampT, MirrorT));
    ZEPH_GL_CHECK();
}

} // namespace zeph
