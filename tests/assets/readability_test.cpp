// The battle's characters stand out from the hall where the screen puts them, whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readability.h"

using vorn_tools::Canvas;
using vorn_tools::Rgba;

namespace {

TEST(Readability, EveryCharacterStandsOutFromTheHallAroundIt)
{
    const auto table = vorn_tools::measureBattle(VORN_TEST_DATA_DIR);
    ASSERT_FALSE(table.empty());
    for (const vorn_tools::Readability& r : table) {
        EXPECT_GE(r.contrast, 3.0) << r.name;
        EXPECT_LE(r.near, 0.20) << r.name << ": too many pixels match the hall";
        EXPECT_EQ(r.cut, "") << r.name << " is cut at the" << r.cut << " of its canvas";
    }
}

TEST(Readability, NoMinionCoversTheBossAHeroOrAnotherMinion)
{
    EXPECT_EQ(vorn_tools::battleOverlaps(VORN_TEST_DATA_DIR), std::vector<std::string>{});
}

TEST(Readability, TheMeasureSeesAPictureMeltIntoItsHall)
{
    // A 4 x 4 block on a grey hall: its contrast is its own against the hall's, whatever lies
    // beyond the ring; a block that touches its canvas's top is cut.
    const struct {
        const char* what;
        uint8_t hall, block, beyond;
        bool touchesTop;
        double contrast, near;
    } cases[] = {
        {"white on black", 0, 255, 0, false, 21.0, 0.0},
        {"the hall's own grey", 128, 128, 0, false, 1.0, 1.0},
        {"black on white, the black beyond the ring ignored", 255, 0, 0, false, 21.0, 0.0},
        {"cut flat at the top", 0, 255, 0, true, 21.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas hall(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool ring = x >= 16 && x < 36 && y >= 16 && y < 36;
                const uint8_t v = ring ? c.hall : c.beyond;
                hall.at(x, y) = Rgba{v, v, v, 255};
            }
        Canvas picture(6, 6);
        for (int y = c.touchesTop ? 0 : 1; y < 5; ++y)
            for (int x = 1; x < 5; ++x) picture.at(x, y) = Rgba{c.block, c.block, c.block, 255};
        const auto r = vorn_tools::measure(hall, 64, picture, {"block", "", 29, 29}, 4);
        EXPECT_NEAR(r.contrast, c.contrast, 0.01);
        EXPECT_NEAR(r.near, c.near, 0.001);
        EXPECT_EQ(r.cut, c.touchesTop ? " top" : "");
    }
}

} // namespace
