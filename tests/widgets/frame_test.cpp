/*
 * Checks how a Frame covers its rectangle with tiles from a 3 x 3 skin: corners at the ends, edge
 * and middle tiles repeated between them. Each test draws a frame of some size and reads the quads
 * back, row by row from the top and left to right within a row, so a cell is found at row x
 * columns + column. Sizes that are no multiple of 16, too small, empty or huge show how the tiling
 * adapts. Positions follow from the frame's bottom-left corner at (100, 50), with y pointing up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame.h"
#include "support/assertion_text.h"
#include "widget_gl.h"
#include "zeph/ec/sprite.h"

namespace {

// A 48 x 48 skin cut into 3 x 3 tiles of 16 x 16.
class FrameTest : public WidgetGlTest {
protected:
    void SetUp() override
    {
        WidgetGlTest::SetUp();
        skinTexture = texture(48, 48);
        skin = zeph::Sprite(skinTexture, 3, 3);
    }
    std::vector<Quad> draw(float width, float height)
    {
        // Only the quads of this one frame may be in the batch, as the tests count them and index
        // them by cell.
        renderer->clearBatches();
        Frame frame(&skin, zeph::Vector2(width, height));
        frame.position = zeph::Vector3(100, 50, 0.25f);
        frame.render(renderer);
        return quads(skinTexture);
    }
    // Which skin tile a quad shows, from its texture box.
    static int tileOf(const Quad& q)
    {
        // Tiles start at 0, 1/3 or 2/3 of the texture, so times 3 gives the column or row;
        // rounding absorbs the inexact thirds. A box starting at (2/3, 1/3) is 2 + 3 x 1 = tile 5.
        return int(std::lround(q.tex.min().x() * 3)) + 3 * int(std::lround(q.tex.min().y() * 3));
    }

    zeph::Texture* skinTexture = nullptr;
    zeph::Sprite skin;
};

struct Span {
    float from, to;
};

TEST_F(FrameTest, CellLayouts)
{
    struct Case {
        float width;
        std::vector<Span> columns; // relative to the left edge
        std::vector<int> columnTiles; // along the top row
    };
    // The last cell keeps its full 16 and ends at the right edge; the space before it is filled
    // from the left, and its last cell is squeezed. For 40, 24 is left: 16 and 8. For 20, 4 is
    // left, so the left corner is squeezed and there is no middle. For 10, the single right corner
    // starts at 10 - 16 = -6.
    const Case cases[] = {
        {48, {{0, 16}, {16, 32}, {32, 48}}, {0, 1, 2}},
        {40, {{0, 16}, {16, 24}, {24, 40}}, {0, 1, 2}},
        {20, {{0, 4}, {4, 20}}, {0, 2}},
        {10, {{-6, 10}}, {2}},
    };
    for (const Case& c : cases) {
        const std::vector<Quad> q = draw(c.width, 48);
        const size_t nx = c.columns.size();
        ASSERT_EQ(q.size(), 3 * nx) << c.width;
        for (size_t r = 0; r < 3; ++r) {
            for (size_t col = 0; col < nx; ++col) {
                const Quad& cell = q[r * nx + col];
                const std::string where = std::to_string(int(c.width)) + " wide, cell " +
                                          std::to_string(r) + "," + std::to_string(col);
                EXPECT_FLOAT_EQ(cell.left, 100 + c.columns[col].from) << where;
                EXPECT_FLOAT_EQ(cell.right, 100 + c.columns[col].to) << where;
                EXPECT_FLOAT_EQ(cell.top, 98 - 16.f * r) << where;
                EXPECT_FLOAT_EQ(cell.bottom, 98 - 16.f * (r + 1)) << where;
                EXPECT_FLOAT_EQ(cell.z, 0.25f) << where;
                EXPECT_EQ(cell.color, zeph::Vector4(1, 1, 1, 1)) << where;
                EXPECT_EQ(tileOf(cell), c.columnTiles[col] + 3 * int(r)) << where;
            }
        }
    }
}

TEST_F(FrameTest, BottomPanel)
{
    const std::vector<Quad> q = draw(640, 120);
    // 640 / 16 = 40 columns. Of the height 120, the bottom row takes 16 and leaves 104, which is
    // six full rows and one of 8: eight rows in all.
    ASSERT_EQ(q.size(), 40u * 8u);
    auto cell = [&](int row, int col) { return q[size_t(row * 40 + col)]; };
    const float top = 50 + 120;
    for (int row = 0; row < 6; ++row) {
        EXPECT_FLOAT_EQ(cell(row, 3).top, top - 16.f * row);
        EXPECT_FLOAT_EQ(cell(row, 3).bottom, top - 16.f * (row + 1));
    }
    EXPECT_FLOAT_EQ(cell(6, 0).top, top - 96);
    EXPECT_FLOAT_EQ(cell(6, 0).bottom, top - 104); // squeezed
    EXPECT_FLOAT_EQ(cell(7, 0).top, top - 104);
    EXPECT_FLOAT_EQ(cell(7, 0).bottom, 50);
    EXPECT_FLOAT_EQ(cell(0, 39).left, 100 + 624);
    EXPECT_FLOAT_EQ(cell(0, 39).right, 100 + 640);
    EXPECT_FLOAT_EQ(cell(0, 38).left, 100 + 608);

    // The first and last rows and columns use the skin's outer tiles, those between use the middle
    // ones. The squeezed row 6 still counts as middle, hence tile 4.
    const struct {
        int row, col, tile;
    } tiles[] = {{0, 0, 0}, {0, 17, 1}, {0, 39, 2}, {3, 0, 3}, {6, 20, 4},
                 {4, 39, 5}, {7, 0, 6}, {7, 38, 7}, {7, 39, 8}};
    for (const auto& t : tiles) EXPECT_EQ(tileOf(cell(t.row, t.col)), t.tile) << t.row << "," << t.col;
}

TEST_F(FrameTest, SmallAndEmptyFrames)
{
    EXPECT_TRUE(draw(640, 0).empty());
    EXPECT_TRUE(draw(0, 48).empty());
    EXPECT_TRUE(draw(0.5f, 48).empty());

    const std::vector<Quad> tiny = draw(10, 10); // one cell: the bottom-right corner, sticking out
    ASSERT_EQ(tiny.size(), 1u);
    EXPECT_EQ(tileOf(tiny[0]), 8);
    // The corner stays on the bottom and right edges, so it sticks out to the left, 100 + 10 - 16
    // = 94, and upwards, 50 + 16 = 66.
    EXPECT_FLOAT_EQ(tiny[0].left, 94);
    EXPECT_FLOAT_EQ(tiny[0].top, 66);
    EXPECT_FLOAT_EQ(tiny[0].bottom, 50);

    zeph::Sprite bare; // no picture: no tile size to tile with, so nothing is queued
    Frame frame(&bare, zeph::Vector2(48, 48));
    renderer->clearBatches();
    // Taken after clearing, so an unchanged count shows that rendering did not even open a batch.
    const size_t batches = renderer->batchCount();
    frame.render(renderer);
    EXPECT_EQ(renderer->batchCount(), batches);

    const std::string text = vorn_test::assertionText([&] { Frame broken(nullptr, zeph::Vector2(1, 1)); });
    EXPECT_NE(text.find("Assertion failed: 'bg'"), std::string::npos) << text;
}

TEST_F(FrameTest, HugeFramesStretchTheirCellsInsteadOfMultiplyingThem)
{
    // Up to 128 cells a side the tiles keep their size; beyond, 128 wider cells cover the side.
    struct Case {
        // One step past the limit, 129 x 16 = 2064, still gives 128 cells, each 2064 / 128 =
        // 16.125 long.
        float length;
        size_t cells;
        float firstCell;
    } cases[] = {
        {16.f * 128, 128, 16},
        {16.f * 129, 128, 16.f * 129 / 128},
        {1e6f, 128, 1e6f / 128},
        {4294967295.f, 128, 4294967295.f / 128},
    };
    for (const Case& c : cases) {
        for (const bool wide : {true, false}) {
            // The short side of 48 always gives three rows or columns, so the total is 3 x 128 =
            // 384 quads either way.
            const std::vector<Quad> q = wide ? draw(c.length, 48) : draw(48, c.length);
            ASSERT_EQ(q.size(), 3 * c.cells) << c.length << (wide ? " wide" : " tall");
            if (wide) {
                EXPECT_FLOAT_EQ(q[0].right - q[0].left, c.firstCell) << c.length;
                EXPECT_FLOAT_EQ(q[c.cells - 1].right, 100 + c.length) << c.length;
                // Neighbours must share an edge, or gaps would show between the stretched cells.
                for (size_t k = 1; k < c.cells; ++k) ASSERT_FLOAT_EQ(q[k].left, q[k - 1].right) << c.length;
            } else {
                EXPECT_FLOAT_EQ(q[0].top - q[0].bottom, c.firstCell) << c.length;
                // Near 4294967295 neighbouring floats are hundreds apart, so the 50 of the frame's
                // position is lost in rounding and the bottom edge can't be checked there.
                if (c.length < 1e7f) { // within float steps
                    EXPECT_FLOAT_EQ(q.back().bottom, 50) << c.length;
                }
            }
        }
    }
}

} // namespace
