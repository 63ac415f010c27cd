/*
 * Checks what a Font reads from its Json description and how it measures and wraps text, without
 * any drawing. The fonts here get a null picture, as widths come from glyph advances alone.
 * Malformed rows and out-of-range numbers are fed in on purpose; a LogCapture behind the logger
 * passed to the font then shows which warnings were written. The shared description has five rows,
 * and the tests that add rows rely on that count for the indices in the messages.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "font.h"
#include "glyph_entry.h"
#include "support/log_capture.h"

namespace {

// Line height 20; "A" advances 10, "B" 8, space 5; A is listed twice.
Json::Value description()
{
    Json::Value doc;
    doc["file"] = "font.png";
    doc["size"] = 16;
    doc["height"] = 20;
    doc["chars"].append(glyphEntry({'A', 0, 0, 8, 10, 1, 2, 10}));
    doc["chars"].append(glyphEntry({'B', 8, 0, 6, 12, 0, 4, 8}));
    doc["chars"].append(glyphEntry({' ', 0, 0, 0, 0, 0, 0, 5}));
    // Repeats the code of the first row with other numbers, so a lookup that returned the later
    // row would show up as advance 99.
    doc["chars"].append(glyphEntry({'A', 16, 16, 4, 4, 0, 0, 99}));
    doc["chars"].append(glyphEntry({-63, 24, 0, 4, 4, 0, 0, 7})); // byte 0xC1
    return doc;
}

TEST(FontMeasure, ReadsTheDescription)
{
    Font font(description(), nullptr);
    EXPECT_EQ(font.size(), 16);
    EXPECT_EQ(font._lineHeight, 20u);
    EXPECT_EQ(font._firstLineOffset, 10u);
    // Five rows, but the two for A count once.
    EXPECT_EQ(font.glyphCount(), 4u);
    ASSERT_NE(font.glyph('A'), nullptr);
    EXPECT_EQ(font.glyph('A')->advance, 10); // the first entry of a code wins
    EXPECT_EQ(font.glyph('A')->size, zeph::Vector2(8, 10));
    EXPECT_EQ(font.glyph('A')->offset, zeph::Vector2(1, 2));
    // Without a picture the texture boxes stay empty instead of dividing by zero.
    EXPECT_TRUE(font.glyph('A')->texBox.isEmpty());
    EXPECT_NE(font.glyph('\xC1'), nullptr);
}

TEST(FontMeasure, WidthsSkipCharactersWithoutGlyph)
{
    Font font(description(), nullptr);
    struct Case {
        const char* text;
        unsigned width;
    };
    // "AB A" is 10 + 8 + 5 + 10 = 33. The x and the line feed have no glyph and add nothing, and
    // the line feed does not restart the sum either.
    for (const Case& c : {Case{"", 0}, Case{"A", 10}, Case{"AB A", 33}, Case{"AxB", 18},
                          Case{"A\nB", 18}, Case{"\xC1", 7}, Case{"\xC2", 0}})
        EXPECT_EQ(font.textWidth(c.text), c.width) << c.text;

    unsigned end = 0;
    // Measuring starts at the given index, and end receives the index just past the word: 10 + 8
    // for A and B, stopping at the space, index 2.
    EXPECT_EQ(font.wordWidth("AB A", 0, &end), 18);
    EXPECT_EQ(end, 2u);
    EXPECT_EQ(font.wordWidth("AB A", 2, &end), 15); // the white-space before a word counts
    EXPECT_EQ(end, 4u);
    // Only one leading white-space character belongs to the word. The second space ends it at
    // once, leaving width 5 and end 2.
    EXPECT_EQ(font.wordWidth("A  B", 1, &end), 5);
    EXPECT_EQ(end, 2u);
    EXPECT_EQ(font.wordWidth("A\xC2\xC2", 0, nullptr), 10); // high bytes are not white-space
}

TEST(FontMeasure, WrapTextBreaksBeforeOverflowingWords)
{
    Font font(description(), nullptr);
    struct Case {
        std::string text;
        unsigned maxWidth;
        std::string expected;
    };
    // "A A" measures 10 + 5 + 10 = 25, which still fits a limit of 25; another space and A would
    // make 40. In "A\nA A" the width starts again at 0 after the line feed, otherwise the last A
    // would be pushed down too.
    const Case cases[] = {
        {"A A A", 25, "A A\nA"},           // the first two fit, the third does not
        {"A A A", 40, "A A A"},
        {"A A A", 10, "A\nA\nA"},
        {"AAAA A", 25, "AAAA\nA"},         // too wide at the start: kept whole, first char kept
        {"A AAAA A", 25, "A\nAAAA\nA"},    // too wide on its own: alone on an over-long line
        {"AAAA", 5, "AAAA"},
        {"A\nA A", 25, "A\nA A"},          // a line feed starts a new line
        {"", 10, ""},
    };
    for (const Case& c : cases) {
        const std::string wrapped = font.wrapText(c.text, c.maxWidth);
        EXPECT_EQ(wrapped, c.expected) << c.text << " at " << c.maxWidth;
        // A break overwrites the white-space character with a line feed, so the length stays the
        // same and indices into the text remain valid.
        EXPECT_EQ(wrapped.size(), c.text.size());
    }
}

TEST(FontMeasure, MalformedEntriesAreSkippedWithAWarning)
{
    vorn_test::LogCapture records;
    zeph::Logger log("game", records.dispatcher(), 5);
    Json::Value doc = description();
    // The shared rows are entries 0 to 4, so this is entry 5, C is 6, the mixed row is 7 and E is
    // 8.
    doc["chars"].append("x");
    doc["chars"].append(glyphEntry({'C', 0, 0, 1, 1}));
    Json::Value mixed = glyphEntry({'D', 0});
    // One string among the numbers rejects the whole row, even though its code is readable.
    mixed.append("y");
    doc["chars"].append(mixed);
    doc["chars"].append(glyphEntry({'E', 0, 0, 1, 1, 0, 0, 3, 42})); // extra numbers are ignored

    Font font(doc, nullptr, log);
    EXPECT_EQ(records.lines(), (std::vector<std::string>{
                                   "game: Font: skipping \"chars\" entry 5: not an array of numbers",
                                   "game: Font: skipping \"chars\" entry 7: not an array of numbers"}));
    EXPECT_EQ(records.levelOf(records.lines()[0]), zeph::Warning);
    ASSERT_NE(font.glyph('C'), nullptr);
    EXPECT_EQ(font.glyph('C')->advance, 0); // missing elements read as 0
    EXPECT_EQ(font.glyph('D'), nullptr);
    EXPECT_EQ(font.glyph('E')->advance, 3);

    // A null value, an object without "chars" and a plain number must all give an empty font, not
    // an error.
    for (const Json::Value& empty : {Json::Value(), Json::Value(Json::objectValue), Json::Value(3)}) {
        Font blank(empty, nullptr);
        EXPECT_EQ(blank.glyphCount(), 0u);
        EXPECT_EQ(blank.textWidth("AB"), 0u);
    }
}

TEST(FontMeasure, OutOfRangeNumbersNeverMakeGiantText)
{
    // Both ends of 0 to 1024 are allowed: f has advance 1024 and g is all zeros, and both are
    // kept, while 1025 is refused. Rows are appended in this order, so the array index is also the
    // entry number in the warning.
    struct Case {
        std::vector<int> entry;
        bool kept;
    } glyphs[] = {
        {{'a', 0, 0, 8, 10, 0, 0, -5}, false},
        {{'b', 0, 0, 8, 10, 0, 0, 2147483647}, false},
        {{'c', 0, 0, 8, 10, 0, 0, 1025}, false},
        {{'d', 0, 0, -8, 10, 0, 0, 4}, false},
        {{'e', 0, 0, 8, 100000, 0, 0, 4}, false},
        {{'f', 0, 0, 8, 10, 0, 0, 1024}, true},
        {{'g', 0, 0, 0, 0, 0, 0, 0}, true},
    };
    vorn_test::LogCapture records;
    zeph::Logger log("game", records.dispatcher(), 5);
    Json::Value doc;
    doc["height"] = 20;
    for (const Case& c : glyphs) {
        Json::Value e(Json::arrayValue);
        for (int v : c.entry) e.append(v);
        doc["chars"].append(e);
    }
    Font font(doc, nullptr, log);
    std::vector<std::string> expected;
    for (unsigned i = 0; i < std::size(glyphs); ++i) {
        EXPECT_EQ(font.glyph(char(glyphs[i].entry[0])) != nullptr, glyphs[i].kept) << i;
        if (!glyphs[i].kept)
            expected.push_back("game: Font: skipping \"chars\" entry " + std::to_string(i) +
                               ": size or advance outside 0 to 1024");
    }
    EXPECT_EQ(records.lines(), expected);
    EXPECT_EQ(records.levelOf(records.lines()[0]), zeph::Warning);

    // The widest glyphs over a very long text: the sum saturates instead of wrapping.
    EXPECT_EQ(font.textWidth(std::string(1000, 'f')), 1024000u);
    // 4200000 x 1024 is 4300800000, just above the largest 32-bit unsigned value, so textWidth
    // stops at 4294967295. wordWidth returns a signed number and stops at 2147483647.
    const std::string huge(4200000, 'f');
    EXPECT_EQ(font.textWidth(huge), 4294967295u);
    EXPECT_EQ(font.wordWidth(huge, 0, nullptr), 2147483647);
}

TEST(FontMeasure, LineHeightOutsideItsRangeFallsBackTo24)
{
    // The limits 1 and 1024 are accepted themselves. A null height reads as 0, and so does 1e30,
    // which does not fit an int; that is why both warnings say 0. The Json has no "chars", and the
    // expected lines show that this gives no warning of its own.
    struct Case {
        Json::Value height;
        unsigned lineHeight;
        std::string warning;
    } cases[] = {
        {20, 20, ""},
        {1, 1, ""},
        {1024, 1024, ""},
        {0, 24, "game: Font: \"height\" 0 is outside 1 to 1024; using 24"},
        {-3, 24, "game: Font: \"height\" -3 is outside 1 to 1024; using 24"},
        {1025, 24, "game: Font: \"height\" 1025 is outside 1 to 1024; using 24"},
        {2147483647, 24, "game: Font: \"height\" 2147483647 is outside 1 to 1024; using 24"},
        {Json::Value(), 24, "game: Font: \"height\" 0 is outside 1 to 1024; using 24"},
        {1e30, 24, "game: Font: \"height\" 0 is outside 1 to 1024; using 24"},
    };
    for (const Case& c : cases) {
        vorn_test::LogCapture records;
        zeph::Logger log("game", records.dispatcher(), 5);
        Json::Value doc;
        doc["height"] = c.height;
        Font font(doc, nullptr, log);
        EXPECT_EQ(font._lineHeight, c.lineHeight) << c.height;
        // Integer division: a line height of 1 gives an offset of 0, the fallback of 24 gives 12.
        EXPECT_EQ(font._firstLineOffset, c.lineHeight / 2) << c.height;
        EXPECT_EQ(records.lines(), c.warning.empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.warning})
            << c.height;
    }
}

} // namespace
