#include "frame.h"

#include "quad.h"
#include "zeph/core/assert.h"
#include "zeph/ec/sprite.h"
#include "zeph/render_gl2/texture.h"

namespace {

// Cells needed to cover `length` with whole tiles; 0 for an empty length.
unsigned cellCount(float length, unsigned tile)
{
    const float n = (length - 1.f) / static_cast<float>(tile) + 1.f;
    return n >= 1.f ? static_cast<unsigned>(n) : 0u;
}

// Start of cell k: whole tiles from the start, except that the last cell ends on
// the far edge and the one before it is squeezed to meet it.
float cellEdge(unsigned k, unsigned n, unsigned tile, float length)
{
    const float t = static_cast<float>(tile);
    if (k + 1 < n) return t * static_cast<float>(k);
    return (static_cast<float>(k) - static_cast<float>(n)) * t + length;
}

} // namespace

Frame::Frame(const zeph::Sprite* bg, const zeph::Vector2& extent) : size(extent), sprite(bg)
{
    ZEPH_ASSERT(bg);
}

void Frame::render(zeph::Renderer* renderer) const
{
    const zeph::Texture* texture = sprite->texture();
    if (!texture || sprite->hTiles() == 0 || sprite->vTiles() == 0) return;
    const zeph::Box2& region = sprite->region();
    const unsigned tileW = static_cast<unsigned>(static_cast<float>(texture->width()) *
                                                 (region.max().x() - region.min().x()) /
                                                 static_cast<float>(sprite->hTiles()));
    const unsigned tileH = static_cast<unsigned>(static_cast<float>(texture->height()) *
                                                 (region.max().y() - region.min().y()) /
                                                 static_cast<float>(sprite->vTiles()));
    // A skin without a picture has no tile size to cover the rectangle with.
    if (tileW == 0 || tileH == 0) return;
    const unsigned nx = cellCount(size.x(), tileW);
    const unsigned ny = cellCount(size.y(), tileH);
    if (nx == 0 || ny == 0) return;

    zeph::VertexBuffer& buffer = spriteBatch(renderer, texture);
    const zeph::Vector4 white(1.f, 1.f, 1.f, 1.f);
    const float originX = position.x();
    const float originY = position.y() + size.y();
    for (unsigned r = 0; r < ny; ++r) {
        const unsigned rowTile = r + 1 == ny ? 6 : r == 0 ? 0 : 3;
        const float top = originY - cellEdge(r, ny, tileH, size.y());
        const float bottom = originY - cellEdge(r + 1, ny, tileH, size.y());
        for (unsigned c = 0; c < nx; ++c) {
            const unsigned columnTile = c + 1 == nx ? 2 : c == 0 ? 0 : 1;
            const float left = originX + cellEdge(c, nx, tileW, size.x());
            const float right = originX + cellEdge(c + 1, nx, tileW, size.x());
            appendQuad(buffer, left, bottom, right, top, position.z(), white,
                       sprite->tileBox(rowTile + columnTile));
        }
    }
}
