#pragma once
// Where a view 640 units wide goes in a window so that every unit is a square of whole
// pixels: the largest whole scale that fits, centred, black borders round it.
namespace zeph {

struct PixelViewport {
    static constexpr int viewWidth = 640;
    // A view never grows taller than the scene's background, so a tall window gets borders
    // rather than an empty band; the scene is laid out for at least minViewHeight.
    static constexpr int maxViewHeight = 480;
    static constexpr int minViewHeight = 360;

    int scale = 0; // pixels per unit along each axis; 0 for a window without area
    // The rectangle the view covers, in window pixels from the bottom-left corner (as
    // glViewport takes it); x is negative when the window is narrower than the view.
    int x = 0, y = 0, width = 0, height = 0;
    // The view box in units: always viewWidth wide, as high as the covered part allows.
    int viewHeight = 0;

    bool empty() const { return scale == 0; }
    bool operator==(const PixelViewport& o) const
    {
        return scale == o.scale && x == o.x && y == o.y && width == o.width && height == o.height &&
               viewHeight == o.viewHeight;
    }
    bool operator!=(const PixelViewport& o) const { return !(*this == o); }
};

// The viewport of a window of this many pixels; an empty one when either side is not
// positive, for which a caller keeps what it had.
PixelViewport fitPixelViewport(int windowWidth, int windowHeight);

} // namespace zeph
