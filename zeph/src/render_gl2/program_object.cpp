/*
 * Owns one OpenGL program name, with zero standing for none; a move hands the name over, and the
 * destructor deletes whatever is still held. The calls go in order: create the name, attach
 * shaders, bind attribute locations, link, then detach the shaders and use the program. link()
 * reports failure through its result, and getLog() fetches the driver's text.
 */
#include "zeph/render_gl2/program_object.h"

#include <memory>

#include "zeph/render_gl2/gl_error.h"
#include "zeph/render_gl2/shader_object.h"

namespace zeph {

ProgramObject::ProgramObject(ProgramObject&& other) noexcept
    : _id(other._id), _linkStatus(other._linkStatus)
{
    // Zero keeps the other object's destructor from deleting the program now held here.
    other._id = 0;
    other._linkStatus = 0;
}

ProgramObject& ProgramObject::operator=(ProgramObject&& other)
{
    if (this == &other) return *this;
    GLuint old = _id;
    // Both objects reach their final state before the old program is deleted, so an error raised
    // by the check leaves neither with a stale name.
    _id = other._id;
    _linkStatus = other._linkStatus;
    other._id = 0;
    other._linkStatus = 0;
    if (old != 0) {
        glDeleteProgram(old);
        ZEPH_GL_CHECK();
    }
    return *this;
}

ProgramObject::~ProgramObject()
{
    if (_id != 0) {
        // A destructor must not throw; a failed delete is left for the per-frame error drain.
        glDeleteProgram(_id);
        _id = 0;
    }
}

void ProgramObject::generateObject()
{
    _id = glCreateProgram();
    ZEPH_GL_CHECK();
}

void ProgramObject::attachShader(const ShaderObject& shader)
{
    glAttachShader(_id, shader.id());
    ZEPH_GL_CHECK();
}

void ProgramObject::bindAttributeLocation(const char* name, GLuint index)
{
    glBindAttribLocation(_id, index, name);
    ZEPH_GL_CHECK();
}

bool ProgramObject::link()
{
    glLinkProgram(_id);
    ZEPH_GL_CHECK();
    glGetProgramiv(_id, GL_LINK_STATUS, &_linkStatus);
    ZEPH_GL_CHECK();
    return _linkStatus == GL_TRUE;
}

void ProgramObject::detachAllShaders()
{
    // The count is asked for first to size the array.
    GLint count = 0;
    glGetProgramiv(_id, GL_ATTACHED_SHADERS, &count);
    ZEPH_GL_CHECK();
    if (count <= 0) return;
    std::unique_ptr<GLuint[]> shaders(new GLuint[count]);
    GLsizei returned = 0;
    glGetAttachedShaders(_id, count, &returned, shaders.get());
    ZEPH_GL_CHECK();
    // Goes by the number of names actually written, not by the count asked for earlier.
    for (GLsizei i = 0; i < returned; ++i) glDetachShader(_id, shaders[i]);
    ZEPH_GL_CHECK();
}

void ProgramObject::use() const
{
    glUseProgram(_id);
    ZEPH_GL_CHECK();
}

void ProgramObject::getLog(std::string& out)
{
    GLint length = 0;
    glGetProgramiv(_id, GL_INFO_LOG_LENGTH, &length);
    ZEPH_GL_CHECK();
    if (length <= 0) {
        out.clear();
        return;
    }
    // The length GL reports includes the terminating null, so the whole log fits.
    std::unique_ptr<GLchar[]> buffer(new GLchar[length]);
    // Leaves an empty string if the call below writes nothing.
    buffer[0] = '\0';
    glGetProgramInfoLog(_id, length, nullptr, buffer.get());
    ZEPH_GL_CHECK();
    out.assign(buffer.get());
}

void ProgramObject::deleteObject()
{
    glDeleteProgram(_id);
    // Cleared before the check, so if that raises an error the destructor does not delete the same
    // name again.
    _id = 0;
    _linkStatus = 0;
    ZEPH_GL_CHECK();
}

} // namespace zeph
