#include "zeph/render_gl2/pixel_viewport.h"

#include <algorithm>

namespace zeph {

PixelViewport fitPixelViewport(int windowWidth, int windowHeight)
{
    PixelViewport v;
    if (windowWidth <= 0 || windowHeight <= 0) return v;
    v.scale = std::max(1, std::min(windowWidth / PixelViewport::viewWidth, windowHeight / PixelViewport::minViewHeight));
    v.viewHeight = std::min(windowHeight / v.scale, PixelViewport::maxViewHeight);
    v.width = PixelViewport::viewWidth * v.scale;
    v.height = v.viewHeight * v.scale;
    // Halves rounded down: an odd border leaves its spare pixel on the right and at the top.
    v.x = (windowWidth - v.width) / 2;
    v.y = (windowHeight - v.height) / 2;
    if (windowWidth < v.width && (windowWidth - v.width) % 2 != 0) v.x -= 1;
    return v;
}

} // namespace zeph
