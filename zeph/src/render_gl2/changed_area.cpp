/*
 * Collects changed rectangles as a short list of separate boxes. add() joins a new box with those
 * it touches; if more than maxBoxes remain, it merges the pair whose union adds the least area.
 */
#include "zeph/render_gl2/changed_area.h"

#include <limits>

namespace zeph {

namespace {

bool touch(const Box2& a, const Box2& b)
{
    const Vector2 gap = Vector2::Constant(ChangedArea::joinGap);
    // Growing one box is enough to make boxes up to joinGap apart count as touching.
    return Box2(a.min() - gap, a.max() + gap).intersects(b);
}

float area(const Box2& box)
{
    return box.isEmpty() ? 0.f : box.volume();
}

} // namespace

void ChangedArea::add(const Box2& box)
{
    if (box.isEmpty()) return;
    _boxes.push_back(box);
    _joinTouching();
    if (_boxes.size() <= maxBoxes) return;
    size_t bestI = 0, bestJ = 1;
    float bestGrowth = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < _boxes.size(); ++i)
        for (size_t j = i + 1; j < _boxes.size(); ++j) {
            // Two 10 by 10 boxes side by side with a gap of 5 merge into 25 by 10, a growth of 50.
            const float growth = area(_boxes[i].merged(_boxes[j])) - area(_boxes[i]) - area(_boxes[j]);
            if (growth < bestGrowth) bestGrowth = growth, bestI = i, bestJ = j;
        }
    _boxes[bestI].extend(_boxes[bestJ]);
    // bestJ is greater than bestI, so the merged box keeps its index.
    _boxes.erase(_boxes.begin() + long(bestJ));
    _joinTouching();
}

void ChangedArea::_joinTouching()
{
    // A grown box may touch ones already compared, so the search starts over after each join; it
    // ends because every join removes a box.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < _boxes.size() && !joined; ++i)
            for (size_t j = i + 1; j < _boxes.size(); ++j)
                if (touch(_boxes[i], _boxes[j])) {
                    _boxes[i].extend(_boxes[j]);
                    _boxes.erase(_boxes.begin() + long(j));
                    joined = true;
                    break;
                }
    }
}

} // namespace zeph
