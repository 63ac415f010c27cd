#pragma once
// GL error reporting shared by every GL wrapper: a throwing check placed after GL calls and a
// drain that logs what is pending.
#include <GL/glew.h>

#include <stdexcept>
#include <string>

#include "zeph/core/log.h"

namespace zeph {

// Reads the next pending GL error; glGetError in production, a scripted queue in tests.
using GlErrorReader = GLenum (*)();

const char* glErrorName(GLenum code);

// "file:line: OpenGL error: name"
std::string glErrorMessage(GLenum code, const char* file, int line);

struct GLError : public std::logic_error {
    GLError(GLenum error, const char* file, int line)
        : std::logic_error(glErrorMessage(error, file, line)), code(error) {}
    GLenum code;
};

struct GLOutOfMemory : public std::runtime_error {
    GLOutOfMemory() : std::runtime_error("out of graphic memory") {}
};

// Reads one pending error and throws it; later errors stay queued.
void throwIfGlError(const char* file, int line, GlErrorReader readError = &glGetError);

// Logs every pending error in order; out of memory is never only logged, it throws.
void logGlErrors(Logger& log, const char* file, int line, GlErrorReader readError = &glGetError);

} // namespace zeph

#define ZEPH_GL_CHECK() ::zeph::throwIfGlError(__FILE__, __LINE__)
