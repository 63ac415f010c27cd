/*
 * Owns one OpenGL shader name from creation through compiling and log reading to deletion. Name 0
 * means there is no shader: generateObject() requires that state, while compile(), getLog() and
 * deleteObject() require a live name. Moving hands the name over, so just one object deletes it.
 */
#include "zeph/render_gl2/shader_object.h"

#include <memory>

#include "zeph/core/assert.h"
#include "zeph/render_gl2/gl_error.h"
#include "zeph/render_gl2/glsl_source.h"

namespace zeph {

ShaderObject::ShaderObject(ShaderObject&& other) noexcept
    : _type(other._type), _id(other._id), _compileStatus(other._compileStatus)
{
    // Otherwise the destructor of the source would delete the shader now held here.
    other._id = 0;
    other._compileStatus = 0;
}

ShaderObject& ShaderObject::operator=(ShaderObject&& other)
{
    if (this == &other) return *this;
    if (_id != 0) deleteObject();
    _type = other._type;
    _id = other._id;
    _compileStatus = other._compileStatus;
    other._id = 0;
    other._compileStatus = 0;
    return *this;
}

ShaderObject::~ShaderObject()
{
    if (_id != 0) {
        // A destructor must not throw; a failed delete is left for the per-frame error drain.
        glDeleteShader(_id);
        _id = 0;
    }
}

void ShaderObject::generateObject(GLenum type)
{
    ZEPH_ASSERT(_id == 0);
    // Zero keeps the type given earlier, which must then not be zero itself.
    if (type != 0) _type = type;
    ZEPH_ASSERT(_type != 0);
    _id = glCreateShader(_type);
    ZEPH_GL_CHECK();
}

bool ShaderObject::compile(const GlslSource& source)
{
    ZEPH_ASSERT(_id != 0);
    glShaderSource(_id, source.count(), source.strings(), source.lengths());
    ZEPH_GL_CHECK();
    glCompileShader(_id);
    ZEPH_GL_CHECK();
    glGetShaderiv(_id, GL_COMPILE_STATUS, &_compileStatus);
    ZEPH_GL_CHECK();
    return _compileStatus == GL_TRUE;
}

void ShaderObject::getLog(std::string& out)
{
    ZEPH_ASSERT(_id != 0);
    GLint length = 0;
    glGetShaderiv(_id, GL_INFO_LOG_LENGTH, &length);
    ZEPH_GL_CHECK();
    // A length of 0 means no log; otherwise it includes the closing null character, so the buffer
    // needs no extra byte.
    if (length <= 0) {
        out.clear();
        return;
    }
    std::unique_ptr<GLchar[]> buffer(new GLchar[length]);
    buffer[0] = '\0';
    glGetShaderInfoLog(_id, length, nullptr, buffer.get());
    ZEPH_GL_CHECK();
    out.assign(buffer.get());
}

void ShaderObject::deleteObject()
{
    ZEPH_ASSERT(_id != 0);
    glDeleteShader(_id);
    _id = 0;
    ZEPH_GL_CHECK();
}

} // namespace zeph
