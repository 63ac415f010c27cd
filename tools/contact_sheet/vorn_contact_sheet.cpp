// Lays every picture given on the command line out on one sheet at 1x, over a checkerboard
// that shows transparency, so the whole art set can be looked over at once.
//
//   vorn_contact_sheet <out.png> <picture>...
#include "image.h"

#include <algorithm>
#include <iostream>
#include <vector>

using namespace vorn_tools;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: vorn_contact_sheet <out.png> <picture>...\n";
        return 2;
    }
    try {
        constexpr int MaxWidth = 1320, Gap = 8;
        std::vector<Canvas> pics;
        for (int i = 2; i < argc; ++i) pics.push_back(loadPng(argv[i]));
        // Shelf packing in the given order.
        std::vector<std::pair<int, int>> at;
        int x = Gap, y = Gap, shelf = 0, width = 0;
        for (const Canvas& p : pics) {
            if (x + p.width + Gap > MaxWidth && x > Gap) {
                x = Gap;
                y += shelf + Gap;
                shelf = 0;
            }
            at.emplace_back(x, y);
            x += p.width + Gap;
            width = std::max(width, x);
            shelf = std::max(shelf, p.height);
        }
        Canvas sheet(width, y + shelf + Gap);
        for (int yy = 0; yy < sheet.height; ++yy)
            for (int xx = 0; xx < sheet.width; ++xx) {
                uint8_t v = ((xx / 8 + yy / 8) % 2) ? 70 : 90;
                sheet.at(xx, yy) = {v, v, uint8_t(v + 10), 255};
            }
        for (size_t i = 0; i < pics.size(); ++i)
            for (int yy = 0; yy < pics[i].height; ++yy)
                for (int xx = 0; xx < pics[i].width; ++xx)
                    if (pics[i].at(xx, yy).opaque()) {
                        Rgba c = pics[i].at(xx, yy);
                        c.a = 255;
                        sheet.at(at[i].first + xx, at[i].second + yy) = c;
                    }
        savePng(sheet, argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "vorn_contact_sheet: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
