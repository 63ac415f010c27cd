#pragma once
// Sprite components: one tile of a tile sheet shown at an entity, drawn as one textured quad.
#include "zeph/core/math.h"
#include "zeph/ec/component_manager.h"
#include "zeph/ec/entity.h"
#include "zeph/ec/sprite.h"

namespace zeph {

class Renderer;

class SpriteComponent : public Component {
public:
    using Manager = DenseComponentManager<SpriteComponent>;

    SpriteComponent(_Entity* entity, Manager* manager);

    void destroy() override;
    void clone(EntityRef entity) override;

    Sprite* sprite() const { return _sprite; }
    void setSprite(Sprite* sprite) { _sprite = sprite; }
    unsigned tileIndex() const { return _tileIndex; }
    void setTileIndex(unsigned index) { _tileIndex = index; }
    const Vector2& anchor() const { return _anchor; }
    void setAnchor(const Vector2& anchor) { _anchor = anchor; }
    const Vector4& color() const { return _color; }
    void setColor(const Vector4& color) { _color = color; }
    const Box2& view() const { return _view; }
    void setView(const Box2& view) { _view = view; }

    // The entity's slot for its sprite component.
    static SpriteComponent* _getEntityComponent(_Entity* entity) { return entity->sprite; }
    static void _setEntityComponent(_Entity* entity, SpriteComponent* sprite) { entity->sprite = sprite; }
    // What a clone takes over: sprite, tile, anchor, colour and view.
    void _copyData(const SpriteComponent& base);

private:
    Sprite* _sprite = nullptr;   // not owned; without one nothing is drawn
    unsigned _tileIndex = 0;
    Vector2 _anchor = Vector2(0.f, 0.f);
    Vector4 _color = Vector4(1.f, 1.f, 1.f, 1.f);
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
