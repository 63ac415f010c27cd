#pragma once
// Sprite components: one tile of a tile sheet shown at an entity, drawn as one textured quad.
#include <cstdint>

#include "zeph/core/math.h"
#include "zeph/ec/component_manager.h"
#include "zeph/ec/entity.h"
#include "zeph/ec/sprite.h"

namespace zeph {

class Renderer;
class VertexBuffer;

class SpriteComponent : public Component {
public:
    using Manager = DenseComponentManager<SpriteComponent>;

    SpriteComponent(_Entity* entity, Manager* manager);

    void destroy() override;
    void clone(EntityRef entity) override;

    Sprite* sprite() const { return _sprite; }
    void setSprite(Sprite* sprite) { _sprite = sprite, _quadStamp = 0; }
    unsigned tileIndex() const { return _tileIndex; }
    void setTileIndex(unsigned index) { _tileIndex = index, _quadStamp = 0; }
    const Vector2& anchor() const { return _anchor; }
    void setAnchor(const Vector2& anchor) { _anchor = anchor, _quadStamp = 0; }
    const Vector4& color() const { return _color; }
    void setColor(const Vector4& color) { _color = color; }
    const Box2& view() const { return _view; }
    void setView(const Box2& view) { _view = view, _quadStamp = 0; }

    // The entity's slot for its sprite component.
    static SpriteComponent* _getEntityComponent(_Entity* entity) { return entity->sprite; }
    static void _setEntityComponent(_Entity* entity, SpriteComponent* sprite) { entity->sprite = sprite; }
    // What a clone takes over: sprite, tile, anchor, colour and view.
    void _copyData(const SpriteComponent& base);

private:
    friend class SpriteComponentManager;

    // The quad's corners before the transform and their texture coordinates, worked out from
    // the sheet, tile, anchor and view; the sprite pass redoes it only when one of them changed.
    struct Quad {
        Vector4 corners;  // x at left, y at bottom, x at right, y at top
        // (u, v) of the top and the bottom corner of each side, ready to be stored in pairs.
        Vector4 texLeft;  // top-left, bottom-left
        Vector4 texRight; // top-right, bottom-right
    };
    // Whether the quad and batch were worked out for this state of the sheet and its texture.
    bool _quadIsFor(const Sprite& sprite, uint32_t texels) const
    {
        return _quadStamp == sprite.stamp() && _quadTexels == texels;
    }
    void _updateQuad(const Sprite& sprite, uint32_t texels, Renderer& renderer);

    // What the sprite pass reads comes first, so that it shares as few cache lines as possible.
    Sprite* _sprite = nullptr;      // not owned; without one nothing is drawn
    VertexBuffer* _batch = nullptr; // the batch of the sheet's texture: kept for the renderer's life
    uint64_t _quadStamp = 0;        // the sheet's stamp when _quad was made; 0: out of date
    uint32_t _quadTexels = 0;       // and its texture's width and height
    unsigned _tileIndex = 0;
    Vector4 _color = Vector4(1.f, 1.f, 1.f, 1.f);
    Quad _quad;
    Vector2 _anchor = Vector2(0.f, 0.f);
    Box2 _view = Box2(Vector2(0.f, 0.f), Vector2(1.f, 1.f));
    Manager* _manager;
};

class SpriteComponentManager : public DenseComponentManager<SpriteComponent> {
public:
    SpriteComponentManager(Renderer* renderer, unsigned blockSize);

    // Appends one quad per drawable component to the renderer's batches, placed between
    // the previous (interp 0) and the current (interp 1) world transform.
    void render(float interp);

private:
    Renderer* _renderer;
};

} // namespace zeph
