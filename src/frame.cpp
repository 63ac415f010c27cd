#include "frame.h"

#include "quad.h"
#include "zeph/core/assert.h"
#include "zeph/ec/sprite.h"
#include "zeph/render_gl2/texture.h"

namespace {

// Cells along one side at most: far beyond any screen, and it keeps a frame of any size
// within a few megabytes of quads.
constexpr unsigned MaxCells = 128;

// Cells needed to cover `length` with whole tiles; 0 for an empty length; at most MaxCells.
unsigned cellCount(float length, unsigned tile)
{
    const float n = (length - 1.f) / static_cast<float>(tile) + 1.f;
    if (!(n >= 1.f)) return 0u;
    return n >= static_cast<float>(MaxCells) ? MaxCells : static_cast<unsigned>(n);
}

// Cell width along a side of n cells: the tile, or stretched when the count was capped.
float cellSize(unsigned n, unsigned tile, float length)
{
    const float t = static_cast<float>(tile);
    return n == MaxCells && t * static_cast<float>(n) < length ? length / static_cast<float>(n) : t;
}

// Start of cell k: whole cells from the start, except that the last cell ends on
// the far edge and the one before it is squeezed to meet it.
float cellEdge(unsigned k, unsigned n, float cell, float length)
{
    if (k + 1 < n) return cell * static_cast<float>(k);
    return (static_cast<float>(k) - static_cast<float>(n)) * cell + length;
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
    const float cellW = cellSize(nx, tileW, size.x());
    const float cellH = cellSize(ny, tileH, size.y());

    zeph::VertexBuffer& buffer = spriteBatch(renderer, texture);
    const zeph::Vector4 white(1.f, 1.f, 1.f, 1.f);
    const float originX = position.x();
    const float originY = position.y() + size.y();
    for (unsigned r = 0; r < ny; ++r) {
        const unsigned rowTile = r + 1 == ny ? 6 : r == 0 ? 0 : 3;
        const float top = originY - cellEdge(r, ny, cellH, size.y());
        const float bottom = originY - cellEdge(r + 1, ny, cellH, size.y());
        for (unsigned c = 0; c < nx; ++c) {
            const unsigned columnTile = c + 1 == nx ? 2 : c == 0 ? 0 : 1;
            const float left = originX + cellEdge(c, nx, cellW, size.x());
            const float right = originX + cellEdge(c + 1, nx, cellW, size.x());
            appendQuad(buffer, left, bottom, right, top, position.z(), white,
                       sprite->tileBox(rowTile + columnTile));
        }
    }
}
