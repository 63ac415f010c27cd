#pragma once
// A decoded picture in memory, rows tightly packed, first row first.
#include <cstdint>
#include <vector>

namespace zeph {

enum PixelFormat : int { FormatNone = 0, FormatRGB = 1, FormatRGBA = 2 };

// 3 for RGB, 4 for RGBA, 0 for none.
int bytesPerPixel(PixelFormat format);

class Image {
public:
    Image() = default;
    // Copies width x height pixels. `pitch` is the byte distance between source rows;
    // 0 means the rows are already tightly packed. Padding is dropped.
    Image(int width, int height, PixelFormat format, const void* pixels, int pitch = 0);
    // Takes tightly packed rows without copying them.
    Image(int width, int height, PixelFormat format, std::vector<std::uint8_t>&& pixels);

    bool isValid() const { return _format != FormatNone; }
    int width() const { return _width; }
    int height() const { return _height; }
    PixelFormat format() const { return _format; }
    const std::vector<std::uint8_t>& data() const { return _data; }

private:
    int _width = 0;
    int _height = 0;
    PixelFormat _format = FormatNone;
    std::vector<std::uint8_t> _data;
};

} // namespace zeph
