#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "font.h"
#include "glyph_entry.h"
#include "menu.h"
#include "widget_gl.h"
#include "zeph/ec/sprite.h"

namespace {

// Glyphs 8 x 10 with no offsets and advance 10, side by side on a 64 x 16 picture:
// ">" at x 0, "A" at 8, "B" at 16, "C" at 24. Line height 20.
Json::Value description()
{
    Json::Value doc;
    doc["height"] = 20;
    int x = 0;
    for (int code : {'>', 'A', 'B', 'C'}) {
        doc["chars"].append(glyphEntry({code, x, 0, 8, 10, 0, 0, 10}));
        x += 8;
    }
    return doc;
}

class MenuRender : public WidgetGlTest {
protected:
    void SetUp() override
    {
        WidgetGlTest::SetUp();
        fontTexture = texture(64, 16);
        font = std::make_unique<Font>(description(), fontTexture);
        skinTexture = texture(48, 48);
        skin = zeph::Sprite(skinTexture, 3, 3);
        // A enabled, B disabled, C hidden, a second A enabled.
        menu = std::make_unique<Menu>(&skin, font.get(), &inputs, Menu::Action{}, zeph::Vector2(0, 0));
        menu->addEntry("A", Enabled, {});
        menu->addEntry("B", Disabled, {});
        menu->addEntry("C", Hidden, {});
        menu->addEntry("A", Enabled, {});
        menu->layout();
    }

    // The text as (character, left, bottom, grey) per quad.
    struct Glyph {
        char c;
        float left, bottom;
        bool grey;
        bool operator==(const Glyph& o) const
        {
            return c == o.c && left == o.left && bottom == o.bottom && grey == o.grey;
        }
    };
    std::vector<Glyph> text()
    {
        std::vector<Glyph> out;
        for (const Quad& q : quads(fontTexture)) {
            const char c = ">ABC"[std::lround(q.tex.min().x() * 8)];
            EXPECT_FLOAT_EQ(q.z, 0.501f);
            out.push_back({c, q.left, q.bottom, q.color == zeph::Vector4(0.5f, 0.5f, 0.5f, 1.f)});
        }
        return out;
    }
    void draw()
    {
        renderer->clearBatches();
        menu->render(renderer);
    }

    MenuInputs inputs{nullptr, nullptr, nullptr, nullptr};
    zeph::Texture* fontTexture = nullptr;
    zeph::Texture* skinTexture = nullptr;
    std::unique_ptr<Font> font;
    zeph::Sprite skin;
    std::unique_ptr<Menu> menu;
};

TEST_F(MenuRender, CursorGreyEntriesAndHiddenLines)
{
    draw(); // invisible until placed
    EXPECT_EQ(batch(fontTexture).vertexCount(), 0u);
    EXPECT_EQ(batch(skinTexture).vertexCount(), 0u);

    // 46 x 104: four lines (the hidden one counted) and the insets.
    EXPECT_EQ(menu->width(), 46u);
    EXPECT_EQ(menu->height(), 104u);
    menu->setPosition(zeph::Vector3(100, 50, 0.5f));
    draw();
    EXPECT_EQ(quads(skinTexture).size(), 3u * 7u);
    // First pen line: 104 - 10 (first-line offset) - 12 below the top; glyph bottoms 10 above.
    const float line0 = 50 + 104 - 10 - 12 + 10;
    EXPECT_EQ(text(), (std::vector<Glyph>{{'>', 112, line0, false},
                                          {'A', 124, line0, false},
                                          {'B', 124, line0 - 20, true},
                                          {'A', 124, line0 - 40, false}}));

    menu->disableEntry(0); // moves to the last entry, skipping the disabled and hidden ones
    draw();
    EXPECT_EQ(text(), (std::vector<Glyph>{{'A', 124, line0, true},
                                          {'B', 124, line0 - 20, true},
                                          {'>', 112, line0 - 40, false},
                                          {'A', 124, line0 - 40, false}}));

    menu->disableEntry(3); // none left: the selection stays, grey, and so does its cursor
    draw();
    EXPECT_EQ(menu->selected(), 3u);
    EXPECT_EQ(text(), (std::vector<Glyph>{{'A', 124, line0, true},
                                          {'B', 124, line0 - 20, true},
                                          {'>', 112, line0 - 40, true},
                                          {'A', 124, line0 - 40, true}}));
}

} // namespace
