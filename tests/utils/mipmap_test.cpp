/*
 * Checks mipmapLevels on small images built in memory. One test walks the chain of level sizes,
 * one compares the first level's bytes with means worked out by hand, and the last shows that
 * level two comes out of level one. The tests share no state, and each keeps its pixel buffer
 * alive while the Image is built from it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "zeph/utils/mipmap.h"

using namespace zeph;

namespace {

using Bytes = std::vector<std::uint8_t>;

} // namespace

TEST(MipmapLevels, SizesFollowTheFullChainDownToOneByOne)
{
    struct Case {
        int w, h;
        // Levels below the source only, largest first. Each side is halved rounding down and held
        // at 1, so 5 x 3 gives 2 x 1 and then 1 x 1, and a 1 x 1 source gives none.
        std::vector<std::pair<int, int>> sizes;
    } cases[] = {
        {1, 1, {}},
        {2, 2, {{1, 1}}},
        {4, 4, {{2, 2}, {1, 1}}},
        {48, 16, {{24, 8}, {12, 4}, {6, 2}, {3, 1}, {1, 1}}},
        {5, 3, {{2, 1}, {1, 1}}},
        {1, 8, {{1, 4}, {1, 2}, {1, 1}}},
        {640, 360, {{320, 180}, {160, 90}, {80, 45}, {40, 22}, {20, 11}, {10, 5}, {5, 2}, {2, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        // A uniform fill stays 7 under averaging, so comparing whole buffers below also checks
        // that each level has exactly width * height * 3 bytes.
        const Bytes pixels(size_t(c.w) * size_t(c.h) * 3, 7);
        const std::vector<Image> levels = mipmapLevels(Image(c.w, c.h, FormatRGB, pixels.data()));
        std::vector<std::pair<int, int>> sizes;
        for (const Image& level : levels) {
            sizes.emplace_back(level.width(), level.height());
            EXPECT_EQ(level.format(), FormatRGB);
            EXPECT_EQ(level.data(), Bytes(size_t(level.width()) * size_t(level.height()) * 3, 7));
        }
        EXPECT_EQ(sizes, c.sizes) << c.w << " x " << c.h;
    }
    EXPECT_TRUE(mipmapLevels(Image()).empty());
}

TEST(MipmapLevels, EachTexelIsTheRoundedMeanOfTheTwoByTwoAbove)
{
    // Halves round up: the alpha values 255, 0, 255, 0 sum to 510, and 127.5 becomes 128. In the 3
    // x 3 case only 0, 40, 80 and 120 count, giving 60; the 255s at the edge would raise it.
    struct Case {
        const char* what;
        int w, h;
        PixelFormat format;
        Bytes pixels;
        Bytes firstLevel;
    } cases[] = {
        {"2 x 2 RGBA, rounded to nearest", 2, 2, FormatRGBA,
         {0, 10, 255, 255, 1, 20, 255, 0, 2, 30, 255, 255, 4, 41, 254, 0},
         {2, 25, 255, 128}},
        {"4 x 2 RGB: two blocks", 4, 2, FormatRGB,
         {0, 0, 0, 4, 4, 4, 100, 0, 0, 100, 0, 0, 8, 8, 8, 12, 12, 12, 0, 200, 0, 0, 200, 0},
         {6, 6, 6, 50, 100, 0}},
        {"4 x 1: rows repeat where there is only one", 4, 1, FormatRGB,
         {10, 10, 10, 30, 30, 30, 0, 0, 0, 255, 255, 255},
         {20, 20, 20, 128, 128, 128}},
        {"3 x 3: the last row and column are left to the clamp", 3, 3, FormatRGB,
         {0, 0, 0, 40, 40, 40, 255, 255, 255, 80, 80, 80, 120, 120, 120, 255, 255, 255,
          255, 255, 255, 255, 255, 255, 255, 255, 255},
         {60, 60, 60}},
    };
    for (const Case& c : cases) {
        const std::vector<Image> levels = mipmapLevels(Image(c.w, c.h, c.format, c.pixels.data()));
        ASSERT_FALSE(levels.empty()) << c.what;
        EXPECT_EQ(levels[0].data(), c.firstLevel) << c.what;
    }
}

TEST(MipmapLevels, LowerLevelsAreBuiltFromTheLevelAboveThem)
{
    // 4 x 4 in four 2 x 2 blocks of 0, 40, 80 and 255: level 1 holds the block means, level 2 their mean.
    Bytes pixels;
    const std::uint8_t block[2][2] = {{0, 40}, {80, 255}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) pixels.push_back(block[y / 2][x / 2]);
    Bytes rgb;
    for (std::uint8_t v : pixels) rgb.insert(rgb.end(), {v, v, v});
    const std::vector<Image> levels = mipmapLevels(Image(4, 4, FormatRGB, rgb.data()));
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].data(), Bytes({0, 0, 0, 40, 40, 40, 80, 80, 80, 255, 255, 255}));
    // (0 + 40 + 80 + 255) / 4 is 93.75, rounded to 94.
    EXPECT_EQ(levels[1].data(), Bytes({94, 94, 94}));
}
