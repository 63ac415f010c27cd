#include "zeph/render_gl2/render_module.h"

#include <GL/glew.h>

#include "zeph/core/assert.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/utils/loader.h"

namespace zeph {

namespace {

const char* glText(GLenum name)
{
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

} // namespace

RenderModule::RenderModule(SysModule* sys, LogDispatcher* dispatcher, int logLevel)
    : _log("render_gl2", dispatcher, logLevel), _sys(sys)
{
    ZEPH_ASSERT(sys);
}

RenderModule::~RenderModule()
{
    for (std::unique_ptr<Renderer>& renderer : _renderers) renderer.reset();
}

bool RenderModule::initialize()
{
    ZEPH_ASSERT(!_initialized);
    _log.info("Render module initialization...");
    GLenum result = glewInit();
    if (result != GLEW_OK) {
        _log.error("GLEW initialization failed: ", reinterpret_cast<const char*>(glewGetErrorString(result)), ".");
        return false;
    }
    _log.debug("OpenGL version: ", glText(GL_VERSION));
    _log.debug("OpenGL GLSL version: ", glText(GL_SHADING_LANGUAGE_VERSION));
    _log.debug("OpenGL vendor: ", glText(GL_VENDOR));
    _log.debug("OpenGL renderer: ", glText(GL_RENDERER));
    // Pictures the driver could not take are refused by the loader before they are decoded.
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    if (maxTextureSize > 0 && maxTextureSize < LoaderManager::MaxImageSide)
        _sys->loader().setMaxImageSide(maxTextureSize);
    // The depth test orders the whole 2-D scene; nothing blends.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    _initialized = true;
    return true;
}

void RenderModule::shutdown()
{
    ZEPH_ASSERT(_initialized);
    _log.info("Render module shutdown...");
    _initialized = false;
}

Renderer* RenderModule::createRenderer()
{
    // A renderer makes GL 2 calls at once, which needs the entry points GLEW provides.
    ZEPH_ASSERT(_initialized);
    _renderers.push_back(std::make_unique<Renderer>(this));
    return _renderers.back().get();
}

} // namespace zeph
