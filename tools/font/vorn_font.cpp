// Builds the game's bitmap font: a white-on-transparent glyph atlas and its JSON description
// (code, x, y, w, h, xoffset, yoffset, advance per character) from the text glyph source.
//
//   vorn_font <glyphs.txt> <out dir> <description name> <atlas name>
//
// Glyphs are enlarged by 2 and placed so that the capitals are centred on the pen line: the
// menus, the message box and the bottom panel place a line's pen in the middle of its row.
#include "image.h"
#include "pixel_font.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

using namespace vorn_tools;

namespace {
constexpr int kScale = 2;
constexpr int kSize = 23;
constexpr int kLineHeight = 24;
constexpr int kCellW = 16, kCellH = 20, kColumns = 16;
constexpr int kAtlasW = 256, kAtlasH = 128;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: vorn_font <glyphs.txt> <out dir> <description name> <atlas name>\n";
    return 2;
  }
  try {
    PixelFont font = loadPixelFont(argv[1]);
    std::string outDir = argv[2];
    Canvas atlas(kAtlasW, kAtlasH);
    const Rgba white{255, 255, 255, 255};
    // Capitals span kBaseline rows; centring them puts the baseline half of that below the pen.
    const int yoffset = kLineHeight - PixelFont::kBaseline * kScale / 2;
    std::string chars;
    int index = 0;
    for (int code = 32; code <= 126; ++code) {
      auto it = font.glyphs.find(code);
      if (it == font.glyphs.end())
        throw std::runtime_error(std::string("no glyph for '") + char(code) + "'");
      const PixelGlyph& g = it->second;
      int w = g.width * kScale, h = PixelFont::kRows * kScale;
      if (w > kCellW - 1 || h > kCellH - 1) throw std::runtime_error("glyph too large");
      int x = (index % kColumns) * kCellW + 1, y = (index / kColumns) * kCellH + 1;
      if (y + h > kAtlasH) throw std::runtime_error("atlas too small");
      std::string one(1, char(code));
      font.draw(atlas, x, y, kScale, white, one);
      int advance = (g.width + PixelFont::kSpacing) * kScale;
      char entry[96];
      std::snprintf(entry, sizeof entry, "%s\n    [%d, %d, %d, %d, %d, 0, %d, %d]",
                    index ? "," : "", code, x, y, w, h, yoffset, advance);
      chars += entry;
      ++index;
    }
    savePng(atlas, outDir + "/" + argv[4]);
    std::ofstream json(outDir + "/" + argv[3]);
    json << "{\n  \"file\": \"" << argv[4] << "\",\n  \"size\": " << kSize
         << ",\n  \"height\": " << kLineHeight << ",\n  \"chars\": [" << chars << "\n  ]\n}\n";
    if (!json) throw std::runtime_error("cannot write the description");
  } catch (const std::exception& e) {
    std::cerr << "vorn_font: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
