#pragma once
// A rectangular panel tiled from a 3 x 3 skin: corners, repeated edges, repeated centre.
#include "zeph/core/math.h"

namespace zeph {
class Renderer;
class Sprite;
} // namespace zeph

class Frame {
public:
    Frame(const zeph::Sprite* bg, const zeph::Vector2& size);

    // Appends the frame's quads to the sprite batch of the skin's texture.
    void render(zeph::Renderer* renderer) const;

    zeph::Vector3 position{0.f, 0.f, 0.f}; // bottom-left corner, and the z of every quad
    zeph::Vector2 size;
    const zeph::Sprite* sprite;
};
