#include "zeph/ec/sprite_component.h"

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

void SpriteComponent::_copyData(const SpriteComponent& base)
{
    _sprite = base._sprite;
    _tileIndex = base._tileIndex;
    _anchor = base._anchor;
    _color = base._color;
    _view = base._view;
}

SpriteComponentManager::SpriteComponentManager(Renderer* renderer, unsigned blockSize)
    : DenseComponentManager<SpriteComponent>(blockSize), _renderer(renderer)
{
    ZEPH_ASSERT(renderer);
}

void SpriteComponentManager::render(float interp)
{
    const ProgramObject* program = _renderer->spriteShader().program;
    const VertexFormat* format = &_renderer->spriteFormat();
    for (SpriteComponent& comp : *this) {
        const _Entity* entity = comp._entity();
        const Sprite* sprite = comp.sprite();
        // A sheet without a texture has nothing to bind.
        if (!entity || !sprite || !sprite->texture()) continue;

        const Box2 tc = sprite->tileBox(comp.tileIndex());
        VertexBuffer& buffer = _renderer->batchBuffer(program, sprite->texture(), format);
        const GLuint first = buffer.vertexCount();
        const Vector2 size = sprite->tileSize();
        const Matrix4 m = (1.f - interp) * entity->prevWorldTransform.matrix() +
                          interp * entity->worldTransform.matrix();
        const Vector4 offset(-comp.anchor().x() * size.x(), -comp.anchor().y() * size.y(), 0.f, 0.f);
        const Box2& view = comp.view();
        const Vector2 corners[4] = {
            {view.min().x(), view.max().y()}, // top-left
            {view.min().x(), view.min().y()}, // bottom-left
            {view.max().x(), view.max().y()}, // top-right
            {view.max().x(), view.min().y()}, // bottom-right
        };
        const Vector2 tcSize = tc.max() - tc.min();
        for (const Vector2& c : corners) {
            const Vector4 local = Vector4(c.x() * size.x(), c.y() * size.y(), 0.f, 1.f) + offset;
            // The texture's v runs down while the sprite's y runs up.
            const Vector2 uv(tc.min().x() + c.x() * tcSize.x(), tc.min().y() + (1.f - c.y()) * tcSize.y());
            buffer.addVertex(SpriteVertex(m * local, comp.color(), uv));
        }
        for (GLuint i : {0u, 1u, 2u, 2u, 1u, 3u}) buffer.addIndex(first + i);
    }
}

} // namespace zeph
