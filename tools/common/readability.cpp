/*
 * Places the battle's pictures by the shared layout numbers, then measures on their pixels how
 * they contrast with the hall, whether they overlap and how busy they are. battlePlacements()
 * supplies the list that measureBattle() and battleOverlaps() walk, each loading a picture file
 * once and reusing it. Coordinates run right and down from the view's top left, one unit per
 * picture pixel, with pictures mirrored. Placement names carry meaning: battleOverlaps() sorts by
 * their prefix and compares their last character.
 */
#include "readability.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "battle_layout.h"

namespace vorn_tools {

namespace {

// Undoes the sRGB transfer curve, since luminance has to be summed from linear light; 0 maps to 0
// and 255 to 1.
double linear(uint8_t v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double luminance(const Rgba& c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }

double contrastRatio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

std::vector<Placement> battlePlacements()
{
    const BattleLayout& l = layout;
    std::vector<Placement> out;
    // The forms rest where their transformations bring them back.
    const float formRight[3] = {l.bossRight, l.bossRight + l.transformationAway + l.transformationBack[0],
                                l.bossRight + l.transformationAway + l.transformationBack[1]};
    for (int f = 0; f < 3; ++f)
        out.push_back({"BigBoss" + std::to_string(f + 1), "BigBoss" + std::to_string(f + 1) + ".png", formRight[f],
                       l.bossFeetBelowTop});
    out.push_back({"tomb (boss)", "tomb.png", l.bossRight, l.bossFeetBelowTop});
    const char* heroes[4] = {"GTP", "MB", "MN", "Ninja"};
    // Feet are measured downwards, so subtracting heroStepUp raises each further hero. The tomb
    // shares the hero's exact place.
    for (int i = 0; i < 4; ++i) {
        const float right = l.heroFirstRight - l.heroStepLeft * float(i);
        const float feet = l.heroFeetBelowTop - l.heroStepUp * float(i);
        out.push_back({heroes[i], std::string(heroes[i]) + ".png", right, feet});
        out.push_back({"tomb (" + std::string(heroes[i]) + ")", "tomb.png", right, feet});
    }
    const char* minions[3] = {"minion_sprites", "minion_mageling", "minion_tomberry"};
    for (const char* m : minions)
        for (int k = 0; k < 5; ++k) {
            // Places 0, 2 and 4 stand in front, 1 and 3 at the back. The number ending the name is
            // the place that battleOverlaps() compares.
            const bool front = k % 2 == 0;
            out.push_back({std::string(m) + " " + std::to_string(k), std::string(m) + ".png",
                           l.minionFirstRight + l.minionStep * float(k),
                           front ? l.minionFrontFeetBelowTop : l.minionBackFeetBelowTop});
        }
    return out;
}

// Marks the view pixels the picture covers, averages the hall's luminance in a ring around them,
// then compares the picture with that average. The hall must have at least visibleRows rows,
// because Canvas::at does no bounds check.
Readability measure(const Canvas& hall, int visibleRows, const Canvas& picture, const Placement& where, int ringWidth)
{
    Readability r;
    r.name = where.name;
    const int right = int(std::lround(where.right)), feet = int(std::lround(where.feet));
    // Right and feet are exclusive: right 100 with width 20 covers columns 80 to 99.
    const int top = feet - picture.height, left = right - picture.width;
    // The picture's opaque pixels in view coordinates (x right, y down from the top).
    std::vector<char> covered(size_t(hall.width) * size_t(visibleRows), 0);
    std::vector<double> own;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const Rgba& c = picture.at(x, y);
            if (!c.opaque()) continue;
            // Each edge is added once, with a leading space, so the text may read " top left".
            if (y == 0 && r.cut.find("top") == std::string::npos) r.cut += " top";
            if (x == 0 && r.cut.find("left") == std::string::npos) r.cut += " left";
            if (x == picture.width - 1 && r.cut.find("right") == std::string::npos) r.cut += " right";
            // Taken before the view test below, so pixels outside the view still count towards the
            // picture's own luminance.
            own.push_back(luminance(c));
            // Picture column 0 lands on right - 1 and the last column on left.
            const int vx = right - 1 - x, vy = top + y; // mirrored
            if (vx >= 0 && vx < hall.width && vy >= 0 && vy < visibleRows)
                covered[size_t(vy) * size_t(hall.width) + size_t(vx)] = 1;
        }
    // A picture with no opaque pixel keeps zero figures; going on would divide by zero.
    if (own.empty()) return r;
    // The ring: hall pixels near the picture and not under it.
    double ringSum = 0;
    size_t ringCount = 0;
    // Only the picture's rectangle grown by ringWidth can hold ring pixels, so the search stays
    // inside it and the view.
    for (int y = std::max(0, top - ringWidth); y < std::min(visibleRows, feet + ringWidth); ++y)
        for (int x = std::max(0, left - ringWidth); x < std::min(hall.width, right + ringWidth); ++x) {
            if (covered[size_t(y) * size_t(hall.width) + size_t(x)]) continue;
            bool near = false;
            // The neighbourhood is a square, so with width 8 a pixel 8 across and 8 down still
            // counts. The search stops at the first hit.
            for (int dy = -ringWidth; dy <= ringWidth && !near; ++dy)
                for (int dx = -ringWidth; dx <= ringWidth && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < hall.width && ny < visibleRows &&
                           covered[size_t(ny) * size_t(hall.width) + size_t(nx)];
                }
            if (!near) continue;
            ringSum += luminance(hall.at(x, y));
            ++ringCount;
        }
    // With no ring pixel in view, the ring counts as black.
    const double ring = ringCount ? ringSum / double(ringCount) : 0;
    double mean = 0;
    size_t close = 0;
    for (double v : own) {
        mean += v;
        close += contrastRatio(v, ring) < 1.5;
    }
    mean /= double(own.size());
    // The mean can hide detail: half black and half white against a ring of 0.5 gives contrast 1,
    // yet near is 0, as the two halves stand at 11 and about 1.9.
    r.contrast = contrastRatio(mean, ring);
    r.near = double(close) / double(own.size());
    return r;
}

int opaqueOverlap(const Canvas& a, const Placement& whereA, const Canvas& b, const Placement& whereB)
{
    // Opaque pixel of a picture at a view point (x right, y down), mirrored as placed.
    auto at = [](const Canvas& c, const Placement& p, int vx, int vy) {
        // Inverts the mapping in measure(), with the same rounding, so both see a picture at the
        // same pixels.
        const int x = int(std::lround(p.right)) - 1 - vx, y = vy - (int(std::lround(p.feet)) - c.height);
        return c.inside(x, y) && c.at(x, y).opaque();
    };
    // Only the common part of both rectangles is scanned. If they are apart, a lower bound is not
    // below its upper one and the count stays 0.
    const int left = int(std::lround(std::max(whereA.right - float(a.width), whereB.right - float(b.width))));
    const int right = int(std::lround(std::min(whereA.right, whereB.right)));
    const int top = int(std::lround(std::max(whereA.feet - float(a.height), whereB.feet - float(b.height))));
    const int bottom = int(std::lround(std::min(whereA.feet, whereB.feet)));
    int shared = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) shared += at(a, whereA, x, y) && at(b, whereB, x, y);
    return shared;
}

std::vector<std::string> battleOverlaps(const std::string& dataDir)
{
    std::map<std::string, Canvas> pictures;
    // The reference stays valid when another picture is loaded, as map entries do not move;
    // check() relies on this by holding two at once.
    auto picture = [&](const std::string& file) -> const Canvas& {
        auto it = pictures.find(file);
        if (it == pictures.end()) it = pictures.emplace(file, loadPng(dataDir + "/" + file)).first;
        return it->second;
    };
    std::vector<Placement> minions, others;
    for (const Placement& p : battlePlacements()) (p.name.rfind("minion", 0) == 0 ? minions : others).push_back(p);
    std::vector<std::string> out;
    // The first argument is a minion in every call. "minion_sprites 2" and "minion_mageling 2" are
    // skipped as one place, while "BigBoss2" also ends in 2 but is counted because it lacks the
    // prefix.
    auto check = [&](const Placement& a, const Placement& b) {
        // Two kinds at one place are never shown together.
        if (a.name.back() == b.name.back() && b.name.rfind("minion", 0) == 0 && a.right == b.right) return;
        const int n = opaqueOverlap(picture(a.picture), a, picture(b.picture), b);
        if (n) out.push_back(a.name + " and " + b.name + ": " + std::to_string(n) + " pixels");
    };
    for (size_t i = 0; i < minions.size(); ++i) {
        for (const Placement& o : others) check(minions[i], o);
        // j stays below i, so each pair of minions is tested once and none against itself. The
        // other placements are not compared among themselves, as a hero and its tomb share a
        // place.
        for (size_t j = 0; j < i; ++j) check(minions[i], minions[j]);
    }
    return out;
}

Busyness busyness(const Canvas& picture, int block)
{
    Busyness b;
    // Only whole blocks count: 100 pixels with block 3 give 33. block must not be zero.
    const int w = picture.width / block, h = picture.height / block;
    // One corner pixel stands for its block, which suits pictures enlarged by that whole factor.
    auto at = [&](int x, int y) { return picture.at(x * block, y * block); };
    std::vector<uint32_t> seen;
    size_t lone = 0, counted = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba c = at(x, y);
            // Alpha is left out of the colour count, though the neighbour comparison below
            // includes it.
            seen.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
            // Border pixels lack a neighbour, so they add to the colours but not to the share; a 3
            // x 3 picture counts one pixel.
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) continue;
            ++counted;
            lone += !(at(x - 1, y) == c) && !(at(x + 1, y) == c) && !(at(x, y - 1) == c) && !(at(x, y + 1) == c);
        }
    // std::unique drops only adjacent repeats, so equal colours must be brought together first.
    std::sort(seen.begin(), seen.end());
    b.colours = size_t(std::unique(seen.begin(), seen.end()) - seen.begin());
    b.lonePixels = counted ? double(lone) / double(counted) : 0;
    return b;
}

std::vector<Readability> measureBattle(const std::string& dataDir)
{
    const Canvas hall = loadPng(dataDir + "/bg.png");
    // The cast drops any fraction; measure() ignores hall rows from this one down.
    const int visible = int(360 - layout.panelHeight);
    std::map<std::string, Canvas> pictures;
    std::vector<Readability> out;
    for (const Placement& p : battlePlacements()) {
        auto it = pictures.find(p.picture);
        if (it == pictures.end()) it = pictures.emplace(p.picture, loadPng(dataDir + "/" + p.picture)).first;
        // Results keep the order of battlePlacements() and use the default ring width of 8.
        out.push_back(measure(hall, visible, it->second, p));
    }
    return out;
}

} // namespace vorn_tools
