/*
 * Turns sprite components into textured quads in the renderer's vertex batches. render() walks the
 * manager's blocks and has _updateQuad() rebuild a component's cached corners, texture coordinates
 * and batch pointer when they no longer fit the sprite or its texture size. It then blends the
 * entity's previous and current world transforms, applies the result to the corners and appends
 * four vertices and six indices. World transforms must therefore be up to date before rendering.
 */
#include "zeph/ec/sprite_component.h"

#include <cstring>

#include "zeph/core/assert.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/render_gl2/sprite_vertex.h"
#include "zeph/render_gl2/texture.h"
#include "zeph/render_gl2/vertex_buffer.h"

namespace zeph {

SpriteComponent::SpriteComponent(_Entity* entity, Manager* manager) : Component(entity), _manager(manager) {}

void SpriteComponent::destroy()
{
    // The manager destroys this object: touch nothing afterwards.
    _manager->removeComponent(entity());
}

void SpriteComponent::clone(EntityRef entity)
{
    _manager->cloneComponent(this->entity(), entity);
}

// The entity, the cached quad and its stamp are left out, so only the drawing settings carry over.
void SpriteComponent::_copyData(const SpriteComponent& base)
{
    _sprite = base._sprite;
    _tileIndex = base._tileIndex;
    _anchor = base._anchor;
    _color = base._color;
    _view = base._view;
}

void SpriteComponent::_updateQuad(const Sprite& sprite, uint32_t texels, Renderer& renderer)
{
    const Box2 tc = sprite.tileBox(_tileIndex);
    const Vector2 size = sprite.tileSize();
    // The anchor is a fraction of the tile that lands on the entity's origin: for a 32 by 32 tile,
    // anchor (0.5, 0) and a view from 0 to 1, x runs from -16 to 16 and y from 0 to 32.
    const Vector2 offset(-_anchor.x() * size.x(), -_anchor.y() * size.y());
    const Vector2 tcSize = tc.max() - tc.min();
    const Vector2& lo = _view.min();
    const Vector2& hi = _view.max();
    // Packed as left, bottom, right, top; render() picks the entries by these positions.
    _quad.corners = Vector4(lo.x() * size.x() + offset.x(), lo.y() * size.y() + offset.y(),
                            hi.x() * size.x() + offset.x(), hi.y() * size.y() + offset.y());
    // The texture's v runs down while the sprite's y runs up.
    const float uLeft = tc.min().x() + lo.x() * tcSize.x(), uRight = tc.min().x() + hi.x() * tcSize.x();
    // For a tile spanning v from 0 to 1 and a view of its bottom quarter, y from 0 to 0.25, vTop
    // is 0.75 and vBottom is 1.
    const float vTop = tc.min().y() + (1.f - hi.y()) * tcSize.y();
    const float vBottom = tc.min().y() + (1.f - lo.y()) * tcSize.y();
    // Each side holds its top corner first and its bottom corner second, which render() takes as
    // head and tail.
    _quad.texLeft = Vector4(uLeft, vTop, uLeft, vBottom);
    _quad.texRight = Vector4(uRight, vTop, uRight, vBottom);
    // The pointer is kept beyond this call, so the buffer must stay at its address for as long as
    // the cached quad is used.
    _batch = &renderer.batchBuffer(renderer.spriteShader().program, sprite.texture(), &renderer.spriteFormat());
    // Stamp and texture size together are the key under which render() accepts this quad again.
    _quadStamp = sprite.stamp();
    _quadTexels = texels;
}

SpriteComponentManager::SpriteComponentManager(Renderer* renderer, unsigned blockSize)
    : DenseComponentManager<SpriteComponent>(blockSize), _renderer(renderer)
{
    ZEPH_ASSERT(renderer);
}

namespace {

// One vertex straight into the batch: position and colour as 16-byte stores, then the
// texture coordinates and the record's zero padding as 8-byte ones.
inline void writeVertex(float* out, const Vector4& position, const Vector4& color, const Vector2& texCoord)
{
    static_assert(sizeof(SpriteVertex) == 12 * sizeof(float), "SpriteVertex is three packets");
    // Unaligned maps, because the place in the batch need not fall on a 16-byte boundary.
    Eigen::Map<Vector4, Eigen::Unaligned>{out} = position;
    Eigen::Map<Vector4, Eigen::Unaligned>{out + 4} = color;
    Eigen::Map<Vector2, Eigen::Unaligned>{out + 8} = texCoord;
    Eigen::Map<Vector2, Eigen::Unaligned>{out + 10} = Vector2::Zero();
}

} // namespace

void SpriteComponentManager::render(float interp)
{
    const size_t blocks = nUsedBlocks();
    for (size_t block = 0; block < blocks; ++block)
        for (SpriteComponent *c = blockBegin(block), *end = blockEnd(block); c != end; ++c) {
            SpriteComponent& comp = *c;
            const _Entity* entity = comp._entity();
            const Sprite* sprite = comp._sprite;
            // A sheet without a texture has nothing to bind.
            if (!entity || !sprite || !sprite->texture()) continue;
            const Texture& texture = *sprite->texture();
            // Width goes in the high half and height in the low one, so 256 by 128 becomes
            // 0x01000080; both must stay below 65536. The size is checked apart from the stamp
            // because tileSize() depends on it, while the stamp belongs to the sprite alone.
            const uint32_t texels = uint32_t(texture.width()) << 16 | texture.height();
            if (!comp._quadIsFor(*sprite, texels)) comp._updateQuad(*sprite, texels, *_renderer);
            const SpriteComponent::Quad& quad = comp._quad;
            VertexBuffer& buffer = *comp._batch;

            // The blended transform applied to each corner (x, y, 0, 1): column by column, summed in
            // the order of the matrix-vector product, so the corners come out exactly as m * corner.
            const Matrix4& prev = entity->prevWorldTransform.matrix();
            const Matrix4& cur = entity->worldTransform.matrix();
            const Vector4 c0 = blendEntries(prev.col(0), cur.col(0), interp);
            const Vector4 c1 = blendEntries(prev.col(1), cur.col(1), interp);
            // A corner's z is 0 and its w is 1, so these two terms are the same for all four
            // corners and are computed once.
            const Vector4 z = blendEntries(prev.col(2), cur.col(2), interp) * 0.f;
            const Vector4 w = blendEntries(prev.col(3), cur.col(3), interp) * 1.f;
            // Two products per axis serve all four corners, since each corner pairs one x with one
            // y.
            const Vector4 left = c0 * quad.corners[0], right = c0 * quad.corners[2];
            const Vector4 bottom = c1 * quad.corners[1], top = c1 * quad.corners[3];

            // Read before the append: indices count from the start of the batch, which may already
            // hold other sprites' vertices.
            const GLuint first = buffer.vertexCount();
            // A vertex takes 12 floats, so the four start at offsets 0, 12, 24 and 36.
            float* out = reinterpret_cast<float*>(buffer.appendVertices<SpriteVertex>(4));
            // Top-left, bottom-left, top-right, bottom-right.
            writeVertex(out, ((left + top) + z) + w, comp._color, quad.texLeft.head<2>());
            writeVertex(out + 12, ((left + bottom) + z) + w, comp._color, quad.texLeft.tail<2>());
            writeVertex(out + 24, ((right + top) + z) + w, comp._color, quad.texRight.head<2>());
            writeVertex(out + 36, ((right + bottom) + z) + w, comp._color, quad.texRight.tail<2>());
            GLuint* index = buffer.appendIndices(6);
            // Two triangles share the edge from bottom-left to top-right and wind the same way.
            // With first = 8 the indices are 8, 9, 10 and 10, 9, 11.
            index[0] = first, index[1] = first + 1, index[2] = first + 2;
            index[3] = first + 2, index[4] = first + 1, index[5] = first + 3;
        }
}

} // namespace zeph
