/*
 * Divides a region of a texture into a grid of equal tiles and works out each tile's texture box
 * and pixel size. Construction, copying and assignment each draw a new stamp from one shared
 * counter, so a copy never shares its source's stamp, and cached data can be matched to the sprite
 * it was made from.
 */
#include "zeph/ec/sprite.h"

#include <atomic>
#include <cmath>

#include "zeph/core/assert.h"
#include "zeph/render_gl2/texture.h"

namespace zeph {

namespace {

float lerp(float a, float b, float t) { return (1.f - t) * a + t * b; }

} // namespace

Sprite::Sprite() : Sprite(nullptr, 1, 1) {}

Sprite::Sprite(Texture* texture, unsigned hTiles, unsigned vTiles, const Box2& region)
    : _texture(texture), _region(region), _hTiles(hTiles), _vTiles(vTiles), _stamp(_newStamp())
{
    ZEPH_ASSERT(hTiles > 0 && vTiles > 0);
}

Sprite::Sprite(const Sprite& other)
    : _texture(other._texture), _region(other._region), _hTiles(other._hTiles), _vTiles(other._vTiles),
      _stamp(_newStamp())
{
}

Sprite& Sprite::operator=(const Sprite& other)
{
    _texture = other._texture;
    _region = other._region;
    _hTiles = other._hTiles;
    _vTiles = other._vTiles;
    // The contents change in place at the same address, so only a new stamp tells a cached quad
    // that it is out of date.
    _stamp = _newStamp();
    return *this;
}

uint64_t Sprite::_newStamp()
{
    // Relaxed order is enough, since the numbers only have to be distinct and order no other
    // memory.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

Box2 Sprite::tileBox(unsigned index) const
{
    // Indices wrap round and run row by row: on a 4 by 2 sheet, 9 becomes 1, and 6 is column 2,
    // row 1.
    index %= _hTiles * _vTiles;
    return tileBox(index % _hTiles, index / _hTiles);
}

Box2 Sprite::tileBox(unsigned x, unsigned y) const
{
    const Vector2& lo = _region.min();
    const Vector2& hi = _region.max();
    const float h = float(_hTiles), v = float(_vTiles);
    // Neighbouring tiles compute their common edge by the same expression, so they meet exactly.
    return Box2(Vector2(lerp(lo.x(), hi.x(), float(x) / h), lerp(lo.y(), hi.y(), float(y) / v)),
                Vector2(lerp(lo.x(), hi.x(), float(x + 1) / h), lerp(lo.y(), hi.y(), float(y + 1) / v)));
}

Vector2 Sprite::tileSize() const
{
    if (!_texture) return Vector2(0.f, 0.f);
    const Vector2 extent = _region.max() - _region.min();
    // Whole pixels only: a full texture 100 wide in 3 tiles gives 33.
    return Vector2(std::trunc(float(_texture->width()) * extent.x() / float(_hTiles)),
                   std::trunc(float(_texture->height()) * extent.y() / float(_vTiles)));
}

} // namespace zeph
