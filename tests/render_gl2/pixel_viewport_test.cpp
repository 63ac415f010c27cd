#include <gtest/gtest.h>

#include <ostream>

#include "zeph/render_gl2/pixel_viewport.h"

using zeph::fitPixelViewport;
using zeph::PixelViewport;

namespace zeph {
inline void PrintTo(const PixelViewport& v, std::ostream* out)
{
    *out << "scale " << v.scale << ", " << v.width << "x" << v.height << " at " << v.x << "," << v.y << ", view 640x"
         << v.viewHeight;
}
} // namespace zeph

TEST(PixelViewport, TheLargestWholeScaleThatFitsCentredWithTheViewBoxOfWhatItCovers)
{
    const struct {
        int w, h;
        PixelViewport expected; // scale, x, y, width, height, view height
    } cases[] = {
        {1280, 720, {2, 0, 0, 1280, 720, 360}},
        {1920, 1080, {3, 0, 0, 1920, 1080, 360}},
        {1366, 768, {2, 43, 0, 1280, 768, 384}},
        {800, 600, {1, 80, 60, 640, 480, 480}},
        {640, 360, {1, 0, 0, 640, 360, 360}},
        {2560, 1080, {3, 320, 0, 1920, 1080, 360}},
        {2560, 1440, {4, 0, 0, 2560, 1440, 360}},
        {1280, 1024, {2, 0, 32, 1280, 960, 480}},
        {1281, 721, {2, 0, 0, 1280, 720, 360}},
        {1283, 723, {2, 1, 0, 1280, 722, 361}}, // the spare pixels go right and up
        {3840, 2160, {6, 0, 0, 3840, 2160, 360}},
        // Smaller than the view, as before the window's minimum applies: scale 1, cut at the sides.
        {500, 300, {1, -70, 0, 640, 300, 300}},
        {501, 300, {1, -70, 0, 640, 300, 300}},
        {0, 720, {0, 0, 0, 0, 0, 0}},
        {1280, 0, {0, 0, 0, 0, 0, 0}},
        {-5, 720, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const PixelViewport v = fitPixelViewport(c.w, c.h);
        EXPECT_EQ(v, c.expected) << c.w << "x" << c.h;
        EXPECT_EQ(v.empty(), c.expected.scale == 0) << c.w << "x" << c.h;
        if (v.empty()) continue;
        // Square whole pixels: the covered part is exactly the view at the scale.
        EXPECT_EQ(v.width, PixelViewport::viewWidth * v.scale);
        EXPECT_EQ(v.height, v.viewHeight * v.scale);
        EXPECT_LE(v.viewHeight, PixelViewport::maxViewHeight);
    }
}
