/*
 * Checks the geometry a Font queues for drawing: where the pen puts glyphs, when it moves down a
 * line and which part of the picture a glyph shows. The fixture builds a font from a small Json
 * description and a texture, renders text, then reads that texture's batch back as quads or raw
 * vertices. Batches keep growing until they are cleared, so tests clear them before measuring.
 * Expected positions are worked out by hand, with y pointing up and further lines of text going
 * down.
 */
#include <gtest/gtest.h>

#include <string>

#include "font.h"
#include "glyph_entry.h"
#include "widget_gl.h"

namespace {

// On a 64 x 32 picture: "A" 8 x 10 at (0, 0), offset (1, 2), advance 10; "B" 6 x 12 at
// (8, 0), offset (0, 4), advance 8; space advances 5; byte 0xC1 (code -63) advances 7.
Json::Value description()
{
    Json::Value doc;
    doc["size"] = 16;
    doc["height"] = 20;
    doc["chars"].append(glyphEntry({'A', 0, 0, 8, 10, 1, 2, 10}));
    doc["chars"].append(glyphEntry({'B', 8, 0, 6, 12, 0, 4, 8}));
    doc["chars"].append(glyphEntry({' ', 0, 0, 0, 0, 0, 0, 5}));
    doc["chars"].append(glyphEntry({-63, 16, 8, 4, 4, 0, 0, 7}));
    // A decoy for the same byte read as unsigned: if 0xC1 were looked up as 193, this advance of
    // 50 would put the next glyph at x + 60 instead of x + 17.
    doc["chars"].append(glyphEntry({193, 32, 8, 4, 4, 0, 0, 50}));
    return doc;
}

class FontRender : public WidgetGlTest {
protected:
    void SetUp() override
    {
        WidgetGlTest::SetUp();
        picture = texture(64, 32);
        font = std::make_unique<Font>(description(), picture);
    }
    std::vector<Quad> draw(const std::string& text, unsigned maxWidth = Font::noWrap)
    {
        // Without this, the quads of an earlier case would still be in the batch and be counted
        // again.
        renderer->clearBatches();
        font->render(renderer, origin, color, text, maxWidth);
        return quads(picture);
    }

    const zeph::Vector3 origin{100.f, 200.f, 0.5f};
    const zeph::Vector4 color{0.25f, 0.5f, 0.75f, 1.f};
    zeph::Texture* picture = nullptr;
    std::unique_ptr<Font> font;
};

// Where glyph A or B lands with its pen at (x, line): the line box top is line + 20.
// The pen tests look at where quads lie, not at their colour; it is set all the same, as an
// optimised build would read it uninitialised when copying the cases.
const zeph::Vector4 kAnyColor = zeph::Vector4::Zero();
// Glyph offsets count right and down from the top left of the line box: A's top is 20 - 2 = 18
// above the line, its bottom 18 - 10 = 8.
Quad quadA(float x, float line) { return {x + 1, line + 8, x + 9, line + 18, 0.5f, kAnyColor, {}}; }
Quad quadB(float x, float line) { return {x, line + 4, x + 6, line + 16, 0.5f, kAnyColor, {}}; }

void expectAt(const Quad& actual, const Quad& expected, const char* what)
{
    EXPECT_FLOAT_EQ(actual.left, expected.left) << what;
    EXPECT_FLOAT_EQ(actual.bottom, expected.bottom) << what;
    EXPECT_FLOAT_EQ(actual.right, expected.right) << what;
    EXPECT_FLOAT_EQ(actual.top, expected.top) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
}

TEST_F(FontRender, OneGlyphIsOneQuadWithItsTextureBox)
{
    renderer->clearBatches();
    font->render(renderer, origin, color, "A", Font::noWrap);
    const std::vector<zeph::SpriteVertex> v = vertices(picture);
    ASSERT_EQ(v.size(), 4u);
    // Top-left, bottom-left, top-right, bottom-right.
    const float expected[4][4] = {{101, 218, 0, 0}, {101, 208, 0, 0.3125f},
                                  {109, 218, 0.125f, 0}, {109, 208, 0.125f, 0.3125f}};
    // Exact comparison works because the fractions 8 / 64 and 10 / 32 have exact float values.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].position, zeph::Vector4(expected[i][0], expected[i][1], 0.5f, 1.f)) << i;
        EXPECT_EQ(v[i].texCoord, zeph::Vector2(expected[i][2], expected[i][3])) << i;
        EXPECT_EQ(v[i].color, color) << i;
    }
    EXPECT_EQ(indices(picture), (std::vector<GLuint>{0, 1, 2, 2, 1, 3}));

    font->render(renderer, origin, color, "B", Font::noWrap); // appended after what is there
    EXPECT_EQ(indices(picture), (std::vector<GLuint>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    // B's vertices are 4 to 7, so these two are its top-left and bottom-right corners: 8 / 64
    // across, then 14 / 64 across and 12 / 32 down.
    EXPECT_EQ(vertices(picture)[4].texCoord, zeph::Vector2(0.125f, 0.f));
    EXPECT_EQ(vertices(picture)[7].texCoord, zeph::Vector2(0.21875f, 0.375f));
}

TEST_F(FontRender, PenRules)
{
    struct Case {
        const char* what;
        std::string text;
        unsigned maxWidth;
        std::vector<Quad> expected;
    };
    const float x = 100, y = 200;
    // At width 18 the space and second A would end at 10 + 5 + 10 = 25, so the line breaks and the
    // space leaves no quad. The literal is split after \xC1 because B is a hex digit and would
    // join the escape.
    const Case cases[] = {
        {"line feed", "A\nB", Font::noWrap, {quadA(x, y), quadB(x, y - 20)}},
        {"wide", "AB", Font::noWrap, {quadA(x, y), quadB(x + 10, y)}},
        {"space is drawn when it fits", "A A", Font::noWrap,
         {quadA(x, y), {x + 10, y + 20, x + 10, y + 20, 0.5f, kAnyColor, {}}, quadA(x + 15, y)}},
        {"space before an overflowing word breaks", "A A", 18, {quadA(x, y), quadA(x, y - 20)}},
        {"a character that overflows moves down", "AB", 15, {quadA(x, y), quadB(x, y - 20)}},
        {"no glyph: skipped, pen stays", "A\xC2x" "B", Font::noWrap, {quadA(x, y), quadB(x + 10, y)}},
        {"high byte found as negative code", "A\xC1" "B", Font::noWrap,
         {quadA(x, y), {x + 10, y + 16, x + 14, y + 20, 0.5f, kAnyColor, {}}, quadB(x + 17, y)}},
        {"empty", "", Font::noWrap, {}},
    };
    for (const Case& c : cases) {
        const std::vector<Quad> q = draw(c.text, c.maxWidth);
        ASSERT_EQ(q.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < q.size(); ++i) expectAt(q[i], c.expected[i], c.what);
    }
    EXPECT_EQ(font->textWidth(""), 0u);
}

TEST_F(FontRender, AFontWithoutPictureMeasuresButDrawsNothing)
{
    zeph::Texture unloaded; // what a failed load leaves: no name, size 0
    Font blind(description(), &unloaded);
    // Measuring needs only the advances, 10 + 8, so it works without a picture.
    EXPECT_EQ(blind.textWidth("AB"), 18u);
    renderer->clearBatches();
    blind.render(renderer, origin, color, "AB", Font::noWrap);
    EXPECT_EQ(batch(&unloaded).vertexCount(), 0u);
}

} // namespace
