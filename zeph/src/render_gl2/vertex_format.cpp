/*
 * Copies a vertex attribute table up to its null name and turns it into OpenGL attribute pointers.
 * setup() refers to the vertex buffer bound at that moment, and clear() disables the same arrays
 * after the draw.
 */
#include "zeph/render_gl2/vertex_format.h"

#include "zeph/render_gl2/gl_error.h"

namespace zeph {

VertexFormat::VertexFormat(GLsizei size, const VertexAttribInfo* table) : _size(size)
{
    for (const VertexAttribInfo* a = table; a && a->name; ++a) _attributes.push_back(*a);
}

void VertexFormat::setup() const
{
    for (const VertexAttribInfo& a : _attributes) {
        glEnableVertexAttribArray(a.index);
        glVertexAttribPointer(a.index, a.size, a.type, a.normalize, _size,
                              reinterpret_cast<const void*>(a.offset));
    }
    ZEPH_GL_CHECK();
}

void VertexFormat::clear() const
{
    for (const VertexAttribInfo& a : _attributes) glDisableVertexAttribArray(a.index);
}

} // namespace zeph
