#pragma once
// GLSL text held in the shape glShaderSource takes.
#include <GL/glew.h>

#include <string>

namespace zeph {

class GlslSource {
public:
    GlslSource() = default;
    explicit GlslSource(const std::string& source);
    virtual ~GlslSource();
    GlslSource(const GlslSource&) = delete;
    GlslSource& operator=(const GlslSource&) = delete;

    void setSource(const std::string& source);

    GLsizei count() const { return _count; }
    const GLchar* const* strings() const { return _strings; }
    const GLint* lengths() const { return _lengths; }

private:
    void _free();

    GLchar** _strings = nullptr;
    GLint* _lengths = nullptr;
    GLsizei _count = 0;
};

} // namespace zeph
