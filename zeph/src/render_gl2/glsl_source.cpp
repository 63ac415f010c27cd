#include "zeph/render_gl2/glsl_source.h"

#include <cstring>

namespace zeph {

GlslSource::GlslSource(const std::string& source)
{
    setSource(source);
}

GlslSource::~GlslSource()
{
    _free();
}

void GlslSource::setSource(const std::string& source)
{
    _free();
    _strings = new GLchar*[1];
    _lengths = new GLint[1];
    _strings[0] = new GLchar[source.size() + 1];
    std::memcpy(_strings[0], source.c_str(), source.size() + 1);
    _lengths[0] = GLint(source.size());
    _count = 1;
}

void GlslSource::_free()
{
    for (GLsizei i = 0; i < _count; ++i) delete[] _strings[i];
    delete[] _strings;
    delete[] _lengths;
    _strings = nullptr;
    _lengths = nullptr;
    _count = 0;
}

} // namespace zeph
