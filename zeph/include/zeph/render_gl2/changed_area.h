#pragma once
// What changed in a scene, as a few boxes: two changes far apart (the boss at one side, a
// hero at the other) stay two small boxes instead of one over everything between them.
#include <vector>

#include "zeph/core/math.h"

namespace zeph {

class ChangedArea {
public:
    static constexpr size_t maxBoxes = 4;
    // Boxes this close count as touching and become one.
    static constexpr float joinGap = 2.f;

    // Joins the box to those it touches; past maxBoxes, the two whose union grows least join.
    void add(const Box2& box);
    const std::vector<Box2>& boxes() const { return _boxes; }
    bool empty() const { return _boxes.empty(); }

private:
    // Joins every pair that touches until none does.
    void _joinTouching();

    std::vector<Box2> _boxes;
};

} // namespace zeph
