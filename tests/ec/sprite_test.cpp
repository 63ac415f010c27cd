#include <gtest/gtest.h>

#include "zeph/ec/sprite.h"

using namespace zeph;

namespace {

void expectBox(const Box2& box, float x0, float y0, float x1, float y1)
{
    EXPECT_FLOAT_EQ(box.min().x(), x0);
    EXPECT_FLOAT_EQ(box.min().y(), y0);
    EXPECT_FLOAT_EQ(box.max().x(), x1);
    EXPECT_FLOAT_EQ(box.max().y(), y1);
}

} // namespace

TEST(Sprite, TileBoxesSplitTheRegionRowByRowAndWrap)
{
    Sprite sheet(nullptr, 3, 3);
    expectBox(sheet.tileBox(4), 1.f / 3, 1.f / 3, 2.f / 3, 2.f / 3);
    expectBox(sheet.tileBox(9), 0, 0, 1.f / 3, 1.f / 3);  // wraps to tile 0
    expectBox(sheet.tileBox(5), 2.f / 3, 1.f / 3, 1, 2.f / 3); // row by row
    expectBox(sheet.tileBox(2u, 1u), 2.f / 3, 1.f / 3, 1, 2.f / 3);

    // A region inside the texture, four tiles across, two down.
    Sprite part(nullptr, 4, 2, Box2(Vector2(0.5f, 0.25f), Vector2(1.f, 0.75f)));
    expectBox(part.tileBox(0), 0.5f, 0.25f, 0.625f, 0.5f);
    expectBox(part.tileBox(7), 0.875f, 0.5f, 1.f, 0.75f);

    Sprite whole;
    expectBox(whole.tileBox(0), 0, 0, 1, 1);
    EXPECT_EQ(whole.tileSize(), Vector2(0, 0)); // nothing to measure without a texture
}
