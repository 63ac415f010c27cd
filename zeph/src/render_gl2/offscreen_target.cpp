#include "zeph/render_gl2/offscreen_target.h"

#include "zeph/core/assert.h"
#include "zeph/render_gl2/gl_error.h"

namespace zeph {

bool OffscreenTarget::driverHasFramebufferObjects()
{
    return GLEW_VERSION_3_0 || GLEW_ARB_framebuffer_object;
}

OffscreenTarget::OffscreenTarget(bool framebufferObjects) : _framebufferObjects(framebufferObjects) {}

OffscreenTarget::~OffscreenTarget()
{
    if (_framebuffer) glDeleteFramebuffers(1, &_framebuffer);
    if (_colour) glDeleteRenderbuffers(1, &_colour);
    if (_depth) glDeleteRenderbuffers(1, &_depth);
}

void OffscreenTarget::_resize(int width, int height)
{
    if (!_framebuffer) {
        glGenFramebuffers(1, &_framebuffer);
        glGenRenderbuffers(1, &_colour);
        glGenRenderbuffers(1, &_depth);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, _colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, _depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depth);
    ZEPH_ASSERT(glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    ZEPH_GL_CHECK();
    _width = width;
    _height = height;
}

void OffscreenTarget::begin(int viewWidth, int viewHeight, int x, int y, int width, int height)
{
    _destX = x;
    _destY = y;
    _destWidth = width;
    _destHeight = height;
    if (!_framebufferObjects) {
        glViewport(x, y, width, height);
        return;
    }
    if (viewWidth != _width || viewHeight != _height || !_framebuffer) _resize(viewWidth, viewHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    glViewport(0, 0, _width, _height);
}

void OffscreenTarget::present(int windowWidth, int windowHeight)
{
    if (!_framebufferObjects) return;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Only a window the view does not cover has borders to clear.
    if (_destX > 0 || _destY > 0 || _destX + _destWidth < windowWidth || _destY + _destHeight < windowHeight) {
        glViewport(0, 0, windowWidth, windowHeight);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _framebuffer);
    glBlitFramebuffer(0, 0, _width, _height, _destX, _destY, _destX + _destWidth, _destY + _destHeight,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ZEPH_GL_CHECK();
}

} // namespace zeph
