#pragma once
// GLSL text held in the shape glShaderSource takes.
#include <GL/glew.h>

#include <string>

namespace zeph {

class GlslSource {
public:
    GlslSource() = default;
    explicit GlslSource(const std::string& source);
    virtual ~GlslSource() = default;
    // The pointer table points into the text held here.
    GlslSource(const GlslSource&) = delete;
    GlslSource& operator=(const GlslSource&) = delete;

    void setSource(const std::string& source);

    GLsizei count() const { return _count; }
    const GLchar* const* strings() const { return _strings; }
    const GLint* lengths() const { return _lengths; }

private:
    std::string _text;
    const GLchar* _strings[1] = {nullptr};
    GLint _lengths[1] = {0};
    GLsizei _count = 0;
};

} // namespace zeph
