/*
 * Lets the scene be drawn at its own resolution into a framebuffer and then enlarged into a
 * rectangle of the window. begin() stores that rectangle, creates or resizes the framebuffer when
 * needed and binds it; after the caller has drawn, present() or presentPart() binds the window and
 * draws the colour texture over the rectangle. When framebuffer objects are not in use, begin()
 * only sets the viewport, the scene goes straight to the window and present() does nothing. The GL
 * calls need a current context.
 */
#include "zeph/render_gl2/offscreen_target.h"

#include "zeph/core/assert.h"
#include "zeph/render_gl2/gl_error.h"
#include "zeph/render_gl2/glsl_source.h"
#include "zeph/render_gl2/shader_object.h"

namespace zeph {

namespace {

// The scene's pixels as they are: no colour, no test, no blending. A textured quad rather than
// glBlitFramebuffer: the software rasteriser builds its blitter on first use (over 100 ms
// before the first frame) and then fills the window a third more slowly.
const char* const presentVertexText = "attribute vec2 corner;\n"
                                      "varying vec2 texCoord;\n"
                                      "void main() {\n"
                                      "\ttexCoord = corner;\n"
                                      "\tgl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
                                      "}\n";
const char* const presentFragmentText = "uniform sampler2D scene;\n"
                                        "varying vec2 texCoord;\n"
                                        "void main() {\n"
                                        "\tgl_FragColor = texture2D(scene, texCoord);\n"
                                        "}\n";
// Fixed before linking, so the quad can be set up without asking the program for the location.
constexpr GLuint cornerAttribute = 0;
// A triangle strip over the whole viewport, in texture coordinates.
const GLfloat presentCorners[] = {0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 1.f};

} // namespace

bool OffscreenTarget::driverHasFramebufferObjects()
{
    // Both offer the same entry points, so one code path serves either. GLEW fills in these flags
    // in glewInit(), so asking earlier gives false.
    return GLEW_VERSION_3_0 || GLEW_ARB_framebuffer_object;
}

OffscreenTarget::OffscreenTarget(bool framebufferObjects) : _framebufferObjects(framebufferObjects) {}

OffscreenTarget::~OffscreenTarget()
{
    // A zero name was never created, so a target that was never used deletes nothing here.
    if (_framebuffer) glDeleteFramebuffers(1, &_framebuffer);
    if (_colour) glDeleteTextures(1, &_colour);
    if (_depth) glDeleteRenderbuffers(1, &_depth);
}

void OffscreenTarget::_resize(int width, int height)
{
    // The objects and the program are made once, on first use; later calls only replace the
    // storage.
    if (!_framebuffer) {
        glGenFramebuffers(1, &_framebuffer);
        glGenTextures(1, &_colour);
        glGenRenderbuffers(1, &_depth);
        _buildPresentProgram();
    }
    // The caller's texture binding is put back below, so resizing does not disturb what was bound
    // for drawing.
    GLint boundTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    // The minifying filter has to be set below: its default expects mipmaps, and a texture with
    // level 0 alone would then be incomplete.
    glBindTexture(GL_TEXTURE_2D, _colour);
    // One level, read texel for pixel; BGRA is the window's own order, so nothing is swizzled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The null pointer allocates storage without filling it, so the contents are undefined until
    // the scene is cleared or drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
    glBindRenderbuffer(GL_RENDERBUFFER, _depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depth);
    // Completeness can be judged only after both attachments have storage and are attached.
    ZEPH_ASSERT(glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    ZEPH_GL_CHECK();
    // Stored after the checks, since begin() compares against this size to decide whether to
    // resize.
    _width = width;
    _height = height;
}

void OffscreenTarget::_buildPresentProgram()
{
    ShaderObject vertex(GL_VERTEX_SHADER), fragment(GL_FRAGMENT_SHADER);
    vertex.generateObject();
    fragment.generateObject();
    const bool compiled = vertex.compile(GlslSource(presentVertexText)) && fragment.compile(GlslSource(presentFragmentText));
    ZEPH_ASSERT(compiled);
    _present.generateObject();
    _present.attachShader(vertex);
    _present.attachShader(fragment);
    // Attribute locations take effect at link time, so this must come before link().
    _present.bindAttributeLocation("corner", cornerAttribute);
    const bool linked = _present.link();
    ZEPH_ASSERT(linked);
    // The linked program no longer needs its shaders, and GL keeps a deleted shader for as long as
    // it is attached.
    _present.detachAllShaders();
    // glUniform1i acts on the current program, so this one is made current for a moment and the
    // caller's is then restored. The value stays with the program, so setting it once is enough; 0
    // matches the GL_TEXTURE0 used in _drawPresentQuad().
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    _present.use();
    glUniform1i(glGetUniformLocation(_present.id(), "scene"), 0);
    glUseProgram(GLuint(program));
    ZEPH_GL_CHECK();
}

// Takes a rectangle in scene pixels, presents that part alone and returns the window rectangle it
// covered.
OffscreenTarget::Rect OffscreenTarget::presentPart(const Rect& part)
{
    ZEPH_ASSERT(_framebufferObjects && _width > 0 && _height > 0);
    // One whole factor serves both axes, so the destination must be an exact multiple of the
    // scene. With a scene 320 wide, a destination 960 wide at (40, 0) and the part {10, 20, 16,
    // 8}, scale is 3 and shown is {70, 60, 48, 24}.
    const int scale = _destWidth / _width;
    const Rect shown{_destX + part.x * scale, _destY + part.y * scale, part.width * scale, part.height * scale};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_SCISSOR_TEST);
    // The full quad is still drawn, and the scissor keeps writes inside the part, so its pixels
    // land just where present() would put them.
    glScissor(shown.x, shown.y, shown.width, shown.height);
    _drawPresentQuad();
    // Scissoring is left off whatever the caller had set.
    glDisable(GL_SCISSOR_TEST);
    ZEPH_GL_CHECK();
    return shown;
}

void OffscreenTarget::_drawPresentQuad()
{
    // Program, texture unit, texture, array buffer and depth test are saved here and restored at
    // the end; the viewport is not, and begin() sets it again.
    GLint program = 0, unit = 0, texture = 0, arrayBuffer = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    // Must precede the query below: a texture binding belongs to the active unit, and the sampler
    // reads unit 0.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    // Each scale x scale block of the rectangle samples inside one texel: nearest filtering
    // repeats every pixel of the scene whole.
    glViewport(_destX, _destY, _destWidth, _destHeight);
    // The quad must not be tested against the window's depth buffer; with the test off, no depth
    // is written either.
    glDisable(GL_DEPTH_TEST);
    _present.use();
    glBindTexture(GL_TEXTURE_2D, _colour);
    // With no buffer bound, the pointer passed below is an address in client memory; with one
    // bound, GL would take it as an offset into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(cornerAttribute);
    glVertexAttribPointer(cornerAttribute, 2, GL_FLOAT, GL_FALSE, 0, presentCorners);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(cornerAttribute);
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
    // Restored while unit 0 is still active, since that is the unit whose binding was saved.
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glActiveTexture(GLenum(unit));
    glUseProgram(GLuint(program));
    if (depthTest) glEnable(GL_DEPTH_TEST);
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
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Only a window the view does not cover has borders to clear.
    if (_destX > 0 || _destY > 0 || _destX + _destWidth < windowWidth || _destY + _destHeight < windowHeight) {
        glViewport(0, 0, windowWidth, windowHeight);
        // Clears the picture's area as well as the borders, so it has to come before the quad is
        // drawn.
        glClear(GL_COLOR_BUFFER_BIT);
    }
    _drawPresentQuad();
    ZEPH_GL_CHECK();
}

} // namespace zeph
