#pragma once
// A colour and depth buffer that a scene draws into at its own resolution, one pixel per view
// unit, and that is then put on the window once per frame, scaled up by whole pixels with
// nearest filtering. The software rasteriser then fills the view's pixels rather than the
// window's. It needs framebuffer objects (GL 3.0 or the ARB extension); without them the
// scene is drawn straight into the window, which gives the same picture.
#include <GL/glew.h>

#include "zeph/render_gl2/program_object.h"

namespace zeph {

class OffscreenTarget {
public:
    // Whether the current context has framebuffer objects.
    static bool driverHasFramebufferObjects();

    // `framebufferObjects` false draws directly, as on a driver without them.
    explicit OffscreenTarget(bool framebufferObjects = driverHasFramebufferObjects());
    // Deletes the GL objects: the context must still exist.
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // False when frames go straight to the window.
    bool isOffscreen() const { return _framebufferObjects; }
    int width() const { return _width; }
    int height() const { return _height; }

    // Starts a frame of a view viewWidth x viewHeight units shown on the window's rectangle
    // (x, y, width, height in window pixels from the bottom-left corner). Offscreen, the
    // buffers take the view's size and become the drawing target with a viewport over all of
    // them; directly, the window is drawn with the rectangle as viewport.
    void begin(int viewWidth, int viewHeight, int x, int y, int width, int height);
    // Ends the frame: offscreen, the buffer is drawn onto the rectangle given to begin() of a
    // window windowWidth x windowHeight, whose pixels outside it are cleared to black. The
    // window's framebuffer is bound afterwards, with the program, texture, array buffer and
    // depth test as they were; the caller swaps.
    void present(int windowWidth, int windowHeight);
    // The same for the buffer's pixels in (x, y, width, height) alone, from the bottom-left
    // corner; the rest of the window, borders too, is left as it is. Gives the window's
    // rectangle they cover. Offscreen only.
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Rect presentPart(const Rect& part);

private:
    void _resize(int width, int height);
    void _buildPresentProgram();
    void _drawPresentQuad();

    bool _framebufferObjects;
    GLuint _framebuffer = 0;
    GLuint _colour = 0; // a texture, drawn to the window as one quad
    GLuint _depth = 0;
    ProgramObject _present;
    int _width = 0;
    int _height = 0;
    int _destX = 0, _destY = 0, _destWidth = 0, _destHeight = 0;
};

} // namespace zeph
