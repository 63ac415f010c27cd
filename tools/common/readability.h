// How well the battle's characters stand out from the hall, as the battle screen places them:
// WCAG contrast of each picture's mean luminance against a ring of the hall around it.
#pragma once

#include <string>
#include <vector>

#include "image.h"

namespace vorn_tools {

// Relative luminance (0-1) of an sRGB colour.
double luminance(const Rgba& c);
// WCAG contrast ratio of two luminances, 1 to 21.
double contrastRatio(double a, double b);

// One picture where the screen puts it: mirrored, its right edge at `right` and its feet
// `feet` units below the top of the view.
struct Placement {
    std::string name;
    std::string picture; // file name in the data directory
    float right, feet;
};

struct Readability {
    std::string name;
    double contrast = 0; // of the picture's mean luminance against the ring's
    double near = 0;     // fraction of its pixels within 1.5:1 of the ring
    std::string cut; // the canvas edges an opaque pixel touches: "top", "left", "right"; the feet stand on the bottom
};

// Every character of the battle screen at each of its places: the boss's three forms, the
// heroes, the tombs, each minion kind at each minion place.
std::vector<Placement> battlePlacements();

// The hall is seen down to `visibleRows` below the top (the bottom panel covers the rest); the
// ring is the hall within `ringWidth` units of the picture's opaque pixels.
Readability measure(const Canvas& hall, int visibleRows, const Canvas& picture, const Placement& where,
                    int ringWidth = 8);

// How many opaque pixels two placed pictures share.
int opaqueOverlap(const Canvas& a, const Placement& whereA, const Canvas& b, const Placement& whereB);

// Pairs of placements whose pictures overlap that must not: a minion and a form of the boss,
// a minion and a hero, two minions. Each entry names the pair and the shared pixels.
std::vector<std::string> battleOverlaps(const std::string& dataDir);

// How busy a picture is, counted on its art pixels (blocks of `block` x `block`): the share that
// differs from all four neighbours, and how many colours it has.
struct Busyness {
    double lonePixels = 0;
    size_t colours = 0;
};
Busyness busyness(const Canvas& picture, int block);

// Measures every placement with the pictures of `dataDir`.
std::vector<Readability> measureBattle(const std::string& dataDir);

} // namespace vorn_tools
