// Prints how well each character of the battle stands out from the hall where the screen puts
// it: the contrast of its mean luminance against the hall around it, the share of its pixels
// that nearly match that ring, and whether its canvas cuts it.
//
//   vorn_readability <data dir>
#include <cstdio>
#include <exception>
#include <iostream>

#include "readability.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: vorn_readability <data dir>\n";
        return 2;
    }
    try {
        std::printf("%-20s %9s %9s %s\n", "character", "contrast", "near", "cut at");
        for (const vorn_tools::Readability& r : vorn_tools::measureBattle(argv[1]))
            std::printf("%-20s %7.2f:1 %8.0f%% %s\n", r.name.c_str(), r.contrast, 100 * r.near,
                        r.cut.empty() ? " -" : r.cut.c_str());
        for (const std::string& o : vorn_tools::battleOverlaps(argv[1])) std::printf("overlap: %s\n", o.c_str());
        const std::string hallFile = std::string(argv[1]) + "/bg.png";
        const vorn_tools::Busyness hall = vorn_tools::busyness(vorn_tools::loadPng(hallFile), 2);
        std::printf("hall: %.0f%% of its art pixels differ from all four neighbours, %zu colours\n",
                    100 * hall.lonePixels, hall.colours);
    } catch (const std::exception& e) {
        std::cerr << "vorn_readability: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
