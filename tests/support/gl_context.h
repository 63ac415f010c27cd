#pragma once
// A real OpenGL context for tests: a hidden SDL window on the test display, GLEW started,
// and pixel readback from the colour buffer.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vorn_test {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Rgba& o) const { return !(*this == o); }
};
std::ostream& operator<<(std::ostream& out, const Rgba& c);

// Owns the window and its context; starts SDL's video subsystem if nobody has. The context is
// current on the constructing thread once ok() is true.
class GlContext {
public:
    explicit GlContext(int width = 64, int height = 64);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    bool ok() const { return _error.empty(); }
    const std::string& error() const { return _error; }
    SDL_Window* window() const { return _window; }
    SDL_GLContext context() const { return _context; }
    int width() const { return _width; }
    int height() const { return _height; }
    void makeCurrent();

private:
    int _width;
    int _height;
    SDL_Window* _window = nullptr;
    SDL_GLContext _context = nullptr;
    std::string _error;
};

// Colour buffer of the current context; (0, 0) is the bottom-left pixel, as GL counts.
Rgba readPixel(int x, int y);
// Rows bottom first, each row left to right.
std::vector<Rgba> readPixels(int x, int y, int width, int height);
// Returns and clears every pending GL error (0 when none).
GLenum takeGlError();

// GoogleTest fixture: a fresh context for every test.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<GlContext> gl;
    virtual int contextWidth() const { return 64; }
    virtual int contextHeight() const { return 64; }
};

} // namespace vorn_test
