#pragma once
// Move-only owner of one GL shader object.
#include <GL/glew.h>

#include <string>

namespace zeph {

class GlslSource;

class ShaderObject {
public:
    explicit ShaderObject(GLenum type = 0) : _type(type) {}
    ShaderObject(ShaderObject&& other) noexcept;
    ShaderObject& operator=(ShaderObject&& other);
    ShaderObject(const ShaderObject&) = delete;
    ShaderObject& operator=(const ShaderObject&) = delete;
    ~ShaderObject();

    // A non-zero type replaces the one given at construction.
    void generateObject(GLenum type = 0);
    bool compile(const GlslSource& source);
    bool isCompiled() const { return _compileStatus == GL_TRUE; }
    void getLog(std::string& out);
    void deleteObject();

    GLuint id() const { return _id; }
    GLenum type() const { return _type; }

private:
    GLenum _type;
    GLuint _id = 0;
    GLint _compileStatus = 0;
};

} // namespace zeph
