#pragma once
// A textured quad of the sprite program, the whole texture across it, top row at the top.
#include "zeph/render_gl2/sprite_vertex.h"
#include "zeph/render_gl2/vertex_buffer.h"

namespace vorn_test {

inline void addQuad(zeph::VertexBuffer& b, float x0, float y0, float x1, float y1, float z, const zeph::Vector4& color)
{
    using zeph::SpriteVertex;
    using zeph::Vector2;
    using zeph::Vector4;
    const GLuint base = b.vertexCount();
    b.addVertex(SpriteVertex(Vector4(x0, y0, z, 1), color, Vector2(0, 1)));
    b.addVertex(SpriteVertex(Vector4(x1, y0, z, 1), color, Vector2(1, 1)));
    b.addVertex(SpriteVertex(Vector4(x1, y1, z, 1), color, Vector2(1, 0)));
    b.addVertex(SpriteVertex(Vector4(x0, y1, z, 1), color, Vector2(0, 0)));
    for (GLuint i : {0u, 1u, 2u, 2u, 3u, 0u}) b.addIndex(base + i);
}

} // namespace vorn_test
