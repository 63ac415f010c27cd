// The game's pixel font as authored in assets/font/glyphs.txt, shared by the font tool
// (which builds the atlas) and the painter (which writes titles and credits with it).
#pragma once

#include "image.h"

#include <map>
#include <string>
#include <vector>

namespace vorn_tools {

struct PixelGlyph {
    int width = 0;
    std::vector<std::string> rows; // Rows rows of `width` cells, '#' is ink
    bool ink(int x, int y) const { return rows[size_t(y)][size_t(x)] == '#'; }
};

struct PixelFont {
    static constexpr int Rows = 9;     // cell height in font pixels
    static constexpr int Baseline = 7; // rows above the baseline
    static constexpr int Spacing = 1;  // empty columns after each glyph
    std::map<int, PixelGlyph> glyphs;

    // Width in font pixels of one line of text, without the trailing spacing.
    int textWidth(const std::string& text) const;
    // Draws one line with the top of its cells at (x, y), each font pixel scale x scale texels.
    void draw(Canvas& canvas, int x, int y, int scale, Rgba color, const std::string& text) const;
};

// Throws std::runtime_error naming the file and line on malformed input.
PixelFont loadPixelFont(const std::string& path);

} // namespace vorn_tools
