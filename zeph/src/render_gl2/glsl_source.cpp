/*
 * Keeps its own copy of shader text, with a pointer and length that describe it.
 */
#include "zeph/render_gl2/glsl_source.h"

namespace zeph {

GlslSource::GlslSource(const std::string& source)
{
    setSource(source);
}

void GlslSource::setSource(const std::string& source)
{
    _text = source;
    // Taken after the assignment, which may move the characters.
    _strings[0] = _text.c_str();
    _lengths[0] = GLint(_text.size());
    _count = 1;
}

} // namespace zeph
