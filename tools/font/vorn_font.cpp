// Builds the game's bitmap font: a white-on-transparent glyph atlas and its JSON description
// (code, x, y, w, h, xoffset, yoffset, advance per character) from the text glyph source.
//
//   vorn_font <glyphs.txt> <out dir> <description name> <atlas name>
//
// Glyphs are enlarged by 2 and placed so that the capitals are centred on the pen line (the
// menus, the message box and the bottom panel place a line's pen in the middle of its row),
// rounded to whole font pixels so that a pen on the art grid puts every glyph edge on it too.
#include "image.h"
#include "pixel_font.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

using namespace vorn_tools;

namespace {
constexpr int Scale = 2;
constexpr int Size = 23;
constexpr int LineHeight = 24;
constexpr int CellW = 16, CellH = 20, Columns = 16;
constexpr int AtlasW = 256, AtlasH = 128;
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: vorn_font <glyphs.txt> <out dir> <description name> <atlas name>\n";
        return 2;
    }
    try {
        PixelFont font = loadPixelFont(argv[1]);
        std::string outDir = argv[2];
        Canvas atlas(AtlasW, AtlasH);
        const Rgba white{255, 255, 255, 255};
        // Capitals span Baseline rows; centring them puts the baseline half of that below the
        // pen, rounded down to a whole font pixel (an odd row count would leave half of one).
        const int yoffset = LineHeight - PixelFont::Baseline / 2 * Scale;
        std::string chars;
        int index = 0;
        for (int code = 32; code <= 126; ++code) {
            auto it = font.glyphs.find(code);
            if (it == font.glyphs.end()) throw std::runtime_error(std::string("no glyph for '") + char(code) + "'");
            const PixelGlyph& g = it->second;
            int w = g.width * Scale, h = PixelFont::Rows * Scale;
            if (w > CellW - 1 || h > CellH - 1) throw std::runtime_error("glyph too large");
            int x = (index % Columns) * CellW + 1, y = (index / Columns) * CellH + 1;
            if (y + h > AtlasH) throw std::runtime_error("atlas too small");
            std::string one(1, char(code));
            font.draw(atlas, x, y, Scale, white, one);
            int advance = (g.width + PixelFont::Spacing) * Scale;
            char entry[96];
            std::snprintf(entry, sizeof entry, "%s\n    [%d, %d, %d, %d, %d, 0, %d, %d]", index ? "," : "", code, x, y,
                          w, h, yoffset, advance);
            chars += entry;
            ++index;
        }
        savePng(atlas, outDir + "/" + argv[4]);
        std::ofstream json(outDir + "/" + argv[3]);
        json << "{\n  \"file\": \"" << argv[4] << "\",\n  \"size\": " << Size << ",\n  \"height\": " << LineHeight
             << ",\n  \"chars\": [" << chars << "\n  ]\n}\n";
        if (!json) throw std::runtime_error("cannot write the description");
    } catch (const std::exception& e) {
        std::cerr << "vorn_font: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
