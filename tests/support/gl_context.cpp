#include "support/gl_context.h"


namespace vorn_test {

std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << "rgba(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

GlContext::GlContext(int width, int height) : _width(width), _height(height)
{
    // Video stays up for the rest of the process: starting and stopping it for every context
    // runs out of X11 connections after a few dozen rounds on Mesa.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        _error = std::string("SDL video: ") + SDL_GetError();
        return;
    }
    _window = SDL_CreateWindow("vorn test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!_window) {
        _error = std::string("SDL window: ") + SDL_GetError();
        return;
    }
    _context = SDL_GL_CreateContext(_window);
    if (!_context) {
        _error = std::string("GL context: ") + SDL_GetError();
        return;
    }
    GLenum glew = glewInit();
    if (glew != GLEW_OK) {
        _error = std::string("GLEW: ") + reinterpret_cast<const char*>(glewGetErrorString(glew)) +
                 " (SDL video driver " + SDL_GetCurrentVideoDriver() + ", DISPLAY " +
                 (SDL_getenv("DISPLAY") ? SDL_getenv("DISPLAY") : "unset") + ")";
        return;
    }
    // GLEW may leave an error behind on some drivers; tests start from a clean queue.
    takeGlError();
    glViewport(0, 0, width, height);
}

GlContext::~GlContext()
{
    if (_context) SDL_GL_DeleteContext(_context);
    if (_window) SDL_DestroyWindow(_window);
}

void GlContext::makeCurrent()
{
    SDL_GL_MakeCurrent(_window, _context);
}

std::vector<Rgba> readPixels(int x, int y, int width, int height)
{
    std::vector<Rgba> pixels(size_t(width) * size_t(height));
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    return pixels;
}

Rgba readPixel(int x, int y)
{
    return readPixels(x, y, 1, 1)[0];
}

GLenum takeGlError()
{
    GLenum first = GL_NO_ERROR;
    for (int i = 0; i < 16; ++i) { // bounded: a lost context may report errors forever
        GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        if (first == GL_NO_ERROR) first = e;
    }
    return first;
}

void GlTest::SetUp()
{
    gl = std::make_unique<GlContext>(contextWidth(), contextHeight());
    ASSERT_TRUE(gl->ok()) << gl->error();
}

void GlTest::TearDown()
{
    gl.reset();
}

} // namespace vorn_test
