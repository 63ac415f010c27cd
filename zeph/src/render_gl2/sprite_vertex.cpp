/*
 * Lays out the sprite vertex as floats at byte offsets 0, 16 and 32, ended by a null name.
 */
#include "zeph/render_gl2/sprite_vertex.h"

namespace zeph {

const VertexAttribInfo spriteVertexAttribs[4] = {
    {"vx_position", 0, 4, GL_FLOAT, GL_FALSE, 0},
    {"vx_color", 1, 4, GL_FLOAT, GL_FALSE, 16},
    {"vx_texCoord", 2, 2, GL_FLOAT, GL_FALSE, 32},
    {nullptr, 0, 0, 0, GL_FALSE, 0},
};

} // namespace zeph
