/*
 * Turns OpenGL error codes into text, exceptions and log lines, reading them through a function
 * the caller passes in. Running out of memory throws GLOutOfMemory from both checking functions.
 */
#include "zeph/render_gl2/gl_error.h"

namespace zeph {

const char* glErrorName(GLenum code)
{
    switch (code) {
    case GL_NO_ERROR: return "no error";
    case GL_INVALID_ENUM: return "invalid enum";
    case GL_INVALID_VALUE: return "invalid value";
    case GL_INVALID_OPERATION: return "invalid operation";
    case GL_OUT_OF_MEMORY: return "out of memory";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "invalid framebuffer operation";
    default: return "unknown error";
    }
}

std::string glErrorMessage(GLenum code, const char* file, int line)
{
    return std::string(file) + ":" + std::to_string(line) + ": OpenGL error: " + glErrorName(code);
}

void throwIfGlError(const char* file, int line, GlErrorReader readError)
{
    // Reads a single error; others that GL has recorded stay for the next check.
    GLenum e = readError();
    if (e == GL_NO_ERROR) return;
    if (e == GL_OUT_OF_MEMORY) throw GLOutOfMemory();
    throw GLError(e, file, line);
}

void logGlErrors(Logger& log, const char* file, int line, GlErrorReader readError)
{
    // GL can hold several errors and each read clears one, so this repeats until none is left.
    for (GLenum e = readError(); e != GL_NO_ERROR; e = readError()) {
        if (e == GL_OUT_OF_MEMORY) throw GLOutOfMemory();
        log.error(file, ":", line, ": OpenGL error: ", glErrorName(e));
    }
}

} // namespace zeph
