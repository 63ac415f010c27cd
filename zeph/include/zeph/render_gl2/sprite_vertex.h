#pragma once
// The one vertex record of the sprite program, written by sprites, text and frames.
#include <GL/glew.h>

#include "zeph/core/math.h"
#include "zeph/render_gl2/vertex_format.h"

namespace zeph {

struct SpriteVertex {
    SpriteVertex() : position(0.f, 0.f, 0.f, 1.f), color(1.f, 1.f, 1.f, 1.f), texCoord(0.f, 0.f) {}
    SpriteVertex(const Vector4& at, const Vector4& tint, const Vector2& uv)
        : position(at), color(tint), texCoord(uv)
    {
    }

    Vector4 position; // view units, w = 1
    Vector4 color;    // multiplies the texel
    Vector2 texCoord; // v = 0 is the top row of the picture
    float _padding[2] = {0.f, 0.f}; // keeps the record a multiple of 16 bytes
};
static_assert(sizeof(SpriteVertex) == 48, "SpriteVertex is the GL vertex layout");

// vx_position, vx_color, vx_texCoord at locations 0, 1, 2; null-terminated.
extern const VertexAttribInfo spriteVertexAttribs[4];

} // namespace zeph
