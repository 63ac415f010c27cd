#pragma once
// A tile sheet: a texture, the rectangle of it that holds the tiles, and the tile grid.
#include <cstdint>

#include "zeph/core/math.h"

namespace zeph {

class Texture;

class Sprite {
public:
    // The whole texture as one tile.
    Sprite();
    Sprite(Texture* texture, unsigned hTiles, unsigned vTiles,
           const Box2& region = Box2(Vector2(0.f, 0.f), Vector2(1.f, 1.f)));
    // A copy is another sheet: it gets a stamp of its own.
    Sprite(const Sprite& other);
    Sprite& operator=(const Sprite& other);

    Texture* texture() const { return _texture; }
    const Box2& region() const { return _region; }
    unsigned hTiles() const { return _hTiles; }
    unsigned vTiles() const { return _vTiles; }

    // Texture coordinates of a tile counted row by row from the top-left one; wraps around.
    Box2 tileBox(unsigned index) const;
    Box2 tileBox(unsigned x, unsigned y) const;
    // One tile's size in whole texels; (0, 0) without a texture.
    Vector2 tileSize() const;

    // Differs between any two sheets made or assigned, so what was worked out from a sheet
    // can be kept while the sheet at that address keeps its stamp.
    uint64_t stamp() const { return _stamp; }

private:
    static uint64_t _newStamp();

    Texture* _texture;
    Box2 _region;
    unsigned _hTiles;
    unsigned _vTiles;
    uint64_t _stamp;
};

} // namespace zeph
