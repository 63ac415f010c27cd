#pragma once
// The one textured quad that text and frames append to a sprite batch.
#include "zeph/core/math.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/render_gl2/sprite_vertex.h"
#include "zeph/render_gl2/vertex_buffer.h"

// Four vertices (top-left, bottom-left, top-right, bottom-right) and two triangles.
inline void appendQuad(zeph::VertexBuffer& buffer, float left, float bottom, float right, float top,
                       float z, const zeph::Vector4& color, const zeph::Box2& tex)
{
    const unsigned base = buffer.vertexCount();
    auto vertex = [&](float x, float y, float u, float v) {
        buffer.addVertex(zeph::SpriteVertex(zeph::Vector4(x, y, z, 1.f), color, zeph::Vector2(u, v)));
    };
    vertex(left, top, tex.min().x(), tex.min().y());
    vertex(left, bottom, tex.min().x(), tex.max().y());
    vertex(right, top, tex.max().x(), tex.min().y());
    vertex(right, bottom, tex.max().x(), tex.max().y());
    for (unsigned i : {0u, 1u, 2u, 2u, 1u, 3u})
        buffer.addIndex(base + i);
}

// The batch of the renderer's sprite program for `texture`.
inline zeph::VertexBuffer& spriteBatch(zeph::Renderer* renderer, const zeph::Texture* texture)
{
    return renderer->batchBuffer(renderer->spriteShader().program, texture,
                                 &renderer->spriteFormat());
}
