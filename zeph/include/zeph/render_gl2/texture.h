#pragma once
// One GL 2D texture, sampled as a flags word says. The picture may arrive later through a
// loader; it is then uploaded on the main thread when first needed. Only a texture whose
// flags sample mipmaps has a chain: for any other it would be memory nothing reads (a third
// more than the picture, on the CPU and again in the driver). The chain is built on the CPU
// and uploaded level by level: the software driver's own generation costs a long pause for
// every new texture size.
#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace zeph {

class Image;
class ImageLoader;

class Texture {
public:
    enum Flags : unsigned {
        MagNearest = 0x000,
        MagLinear = 0x002,
        MinNearest = 0x000,
        MinLinear = 0x004,
        MinNearestMipmapNearest = 0x008,
        MinLinearMipmapNearest = 0x00C,
        MinNearestMipmapLinear = 0x010,
        MinLinearMipmapLinear = 0x014,
        RepeatS = 0x000,
        ClampS = 0x020,
        MirrorS = 0x040,
        RepeatT = 0x000,
        ClampT = 0x080,
        MirrorT = 0x100,
    };
    static constexpr unsigned MagMask = 0x002;
    static constexpr unsigned MinMask = 0x01C;
    static constexpr unsigned WrapSMask = 0x060;
    static constexpr unsigned WrapTMask = 0x180;

    Texture() = default;
    Texture(Texture&& other) noexcept;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    Texture& operator=(Texture&&) = delete;
    ~Texture();

    bool isValid() const { return _id != 0; }
    GLuint id() const { return _id; }
    unsigned flags() const { return _flags; }
    uint16_t width() const { return _width; }
    uint16_t height() const { return _height; }
    bool hasLoader() const { return bool(_loader); }

    // True for the minifying filters that read the mipmap chain.
    static bool samplesMipmaps(unsigned flags);

    void setLoader(std::shared_ptr<ImageLoader> loader);
    // Uploads with the current flags, building the chain on the calling thread when they sample
    // it. False when the driver refuses the picture (too large): the texture is then invalid,
    // even if it held an earlier one. Throws GLOutOfMemory when the driver has no memory left.
    bool upload(const Image& image);
    // Same picture as another valid texture (read back from the GPU), with a chain when this
    // texture's flags sample one.
    bool uploadCopyOf(const Texture& source);
    // Waits for the pending loader, if any, and uploads its picture; true once uploaded.
    bool upload();
    // Set before the upload, the flags decide whether a chain is built. Flags that sample
    // mipmaps on a texture uploaded without them build its chain from the picture on the GPU.
    void setFlags(unsigned flags);

private:
    bool _upload(const Image& image, const std::vector<Image>& levels);
    // Level 0 as the GPU holds it.
    Image _readBack() const;
    void _applyFlags();

    GLuint _id = 0;
    unsigned _flags = 0;
    bool _hasChain = false;
    uint16_t _width = 0;
    uint16_t _height = 0;
    std::shared_ptr<ImageLoader> _loader;
};

} // namespace zeph
