/*
 * Stores pictures as rows of pixels without padding, either copied from a caller's buffer or taken
 * over from a vector that is already packed.
 */
#include "zeph/utils/image.h"

#include <cstring>
#include <utility>

#include "zeph/core/assert.h"

namespace zeph {

int bytesPerPixel(PixelFormat format)
{
    switch (format) {
    case FormatRGB: return 3;
    case FormatRGBA: return 4;
    default: return 0;
    }
}

Image::Image(int width, int height, PixelFormat format, const void* pixels, int pitch)
    : _width(width), _height(height), _format(format)
{
    ZEPH_ASSERT(width >= 0 && height >= 0);
    const std::size_t row = std::size_t(width) * bytesPerPixel(format);
    _data.resize(row * std::size_t(height));
    // An empty picture needs no source, so `pixels` may be null for it.
    if (_data.empty()) return;
    ZEPH_ASSERT(pixels);
    // A pitch of 0 or less means packed rows. For RGB of width 3 and pitch 12, each row copies 9
    // bytes and skips 3.
    const std::size_t stride = pitch > 0 ? std::size_t(pitch) : row;
    ZEPH_ASSERT(stride >= row);
    const auto* src = static_cast<const std::uint8_t*>(pixels);
    for (int y = 0; y < height; ++y) std::memcpy(&_data[y * row], src + y * stride, row);
}

Image::Image(int width, int height, PixelFormat format, std::vector<std::uint8_t>&& pixels)
    : _width(width), _height(height), _format(format), _data(std::move(pixels))
{
    ZEPH_ASSERT(width >= 0 && height >= 0);
    ZEPH_ASSERT(_data.size() == std::size_t(width) * std::size_t(height) * std::size_t(bytesPerPixel(format)));
}

} // namespace zeph
