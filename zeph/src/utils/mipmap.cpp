/*
 * Builds the chain of ever smaller images for a picture, down to a single pixel. mipmapLevels()
 * counts the levels, then makes each from the one before by averaging blocks of 2 x 2 pixels; the
 * input itself is not in the result, and an invalid one gives an empty list.
 */
#include "zeph/utils/mipmap.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace zeph {

namespace {

Image halve(const Image& above)
{
    const int channels = bytesPerPixel(above.format());
    const int w = std::max(1, above.width() / 2);
    const int h = std::max(1, above.height() / 2);
    const int lastX = above.width() - 1;
    const int lastY = above.height() - 1;
    const std::size_t rowAbove = std::size_t(above.width()) * std::size_t(channels);
    const std::uint8_t* src = above.data().data();
    std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h) * std::size_t(channels));
    std::uint8_t* dst = out.data();
    for (int y = 0; y < h; ++y) {
        // The clamp takes effect when a side is already 1: in a 4 x 1 image both rows are the same
        // one, so only neighbours along x are averaged.
        const std::uint8_t* row0 = src + std::size_t(std::min(2 * y, lastY)) * rowAbove;
        const std::uint8_t* row1 = src + std::size_t(std::min(2 * y + 1, lastY)) * rowAbove;
        for (int x = 0; x < w; ++x) {
            const std::size_t x0 = std::size_t(std::min(2 * x, lastX)) * std::size_t(channels);
            const std::size_t x1 = std::size_t(std::min(2 * x + 1, lastX)) * std::size_t(channels);
            // Adding 2 rounds to the nearest value: 1, 2, 2, 2 gives 9 / 4 = 2, where 7 / 4 would
            // give 1.
            for (int c = 0; c < channels; ++c)
                *dst++ = std::uint8_t((unsigned(row0[x0 + c]) + row0[x1 + c] + row1[x0 + c] + row1[x1 + c] + 2) / 4);
        }
    }
    return Image(w, h, above.format(), std::move(out)); // taken over, not copied
}

} // namespace

std::vector<Image> mipmapLevels(const Image& image)
{
    std::vector<Image> levels;
    if (!image.isValid()) return levels;
    std::size_t count = 0;
    // For 5 x 3 the side goes 5, 2, 1, so there are two levels, 2 x 1 and 1 x 1. A 1 x 1 image has
    // none.
    for (int side = std::max(image.width(), image.height()); side > 1; side /= 2) ++count;
    levels.reserve(count); // each level is read while the next is built: no reallocation
    for (std::size_t i = 0; i < count; ++i) levels.push_back(halve(i == 0 ? image : levels.back()));
    return levels;
}

} // namespace zeph
