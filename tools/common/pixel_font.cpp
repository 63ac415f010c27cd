/*
 * Reads glyph drawings from a text file, then measures and draws lines of text with them. The
 * loader collects rows for the current glyph and pads each glyph to a full rectangle, which is
 * what lets draw() read every cell without a bounds check. textWidth() and draw() both skip
 * characters without a glyph and advance by width plus Spacing, so they must be changed together.
 */
#include "pixel_font.h"

#include <fstream>
#include <stdexcept>

namespace vorn_tools {

int PixelFont::textWidth(const std::string& text) const
{
    int w = 0;
    // Unsigned, so bytes above 127 look up the same codes the loader stored.
    for (unsigned char c : text) {
        auto it = glyphs.find(c);
        if (it != glyphs.end()) w += it->second.width + Spacing;
    }
    // The last glyph's spacing is taken off again: widths 5 and 3 give 6 + 4 - 1 = 9.
    return w > 0 ? w - Spacing : 0;
}

void PixelFont::draw(Canvas& canvas, int x, int y, int scale, Rgba color, const std::string& text) const
{
    for (unsigned char c : text) {
        auto it = glyphs.find(c);
        if (it == glyphs.end()) continue;
        // Canvas::set ignores points outside, so text may run over the canvas edge.
        const PixelGlyph& g = it->second;
        for (int gy = 0; gy < Rows; ++gy)
            for (int gx = 0; gx < g.width; ++gx)
                if (g.ink(gx, gy))
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx) canvas.set(x + gx * scale + sx, y + gy * scale + sy, color);
        // The pen moves in texels: a glyph 5 wide at scale 2 advances by 12.
        x += (g.width + Spacing) * scale;
    }
}

PixelFont loadPixelFont(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    PixelFont font;
    PixelGlyph* current = nullptr;
    int declaredWidth = -1;
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        return std::runtime_error(path + ":" + std::to_string(lineNo) + ": " + what);
    };
    // Completes the current glyph, so it runs at each new header and once more after the last
    // line. A declared width can widen a glyph but not cut it, and missing rows are added blank at
    // the bottom.
    auto finish = [&] {
        if (!current) return;
        int w = declaredWidth;
        for (auto& r : current->rows) w = std::max(w, int(r.size()));
        current->width = std::max(w, 0);
        current->rows.resize(PixelFont::Rows);
        for (auto& r : current->rows) r.resize(size_t(current->width), '.');
    };
    std::string line;
    while (std::getline(in, line)) {
        ++lineNo;
        // Blank lines are skipped rather than counted, so an empty glyph row has to be written
        // with dots.
        if (line.empty() || line[0] == ';') continue;
        // A header such as "= A 5" gives code 'A' and width 5; "= space 3" names the blank.
        // Without a number the longest row sets the width.
        if (line.size() >= 3 && line[0] == '=' && line[1] == ' ') {
            finish();
            std::string rest = line.substr(2);
            int code;
            std::string tail;
            if (rest.compare(0, 5, "space") == 0) {
                code = ' ';
                tail = rest.substr(5);
            } else {
                code = static_cast<unsigned char>(rest[0]);
                tail = rest.substr(1);
            }
            if (font.glyphs.count(code)) throw fail("glyph defined twice");
            declaredWidth = tail.empty() ? -1 : std::stoi(tail);
            // Map entries do not move when others are added, so the pointer stays good.
            current = &font.glyphs[code];
            continue;
        }
        if (!current) throw fail("row outside a glyph");
        if (line.find_first_not_of("#.") != std::string::npos) throw fail("row may hold only # and .");
        if (int(current->rows.size()) == PixelFont::Rows) throw fail("too many rows");
        current->rows.push_back(line);
    }
    finish();
    return font;
}

} // namespace vorn_tools
