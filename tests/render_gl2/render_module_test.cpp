/*
 * Checks the life of a RenderModule: initialize() starts GLEW, logs the driver, sets the depth
 * state and caps the loader's image size; createRenderer() needs an initialized module; shutdown()
 * ends that state but leaves renderers alive until the module is destroyed. Calls in the wrong
 * order are expected to trip an assertion, whose text assertionText() returns for the tests to
 * search. Log lines are collected by the fixture's capture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "support/assertion_text.h"
#include "support/gl_context.h"
#include "support/log_capture.h"
#include "zeph/render_gl2/render_module.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/sys_sdl2/sys_module.h"

using namespace zeph;
using vorn_test::GlTest;

namespace {

using vorn_test::assertionText;

// glGetString() returns null without a current context, and a std::string must not be built from
// null, so call this only while a context is current.
std::string glText(GLenum name)
{
    return reinterpret_cast<const char*>(glGetString(name));
}

} // namespace

// `capture` must stay above `sys`, whose initializer asks it for the dispatcher.
class RenderModuleTest : public GlTest {
protected:
    vorn_test::LogCapture capture;
    SysModule sys{capture.dispatcher(), Info};
};

TEST_F(RenderModuleTest, StartLogsTheDriverAndSetsTheDepthTest)
{
    // Sets both values away from what the test expects, so the checks below prove that
    // initialize() changed them.
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    RenderModule module(&sys, capture.dispatcher(), Trace);
    EXPECT_FALSE(module.isInitialized());
    EXPECT_EQ(module.sys(), &sys);
    ASSERT_TRUE(module.initialize());
    EXPECT_TRUE(module.isInitialized());
    EXPECT_EQ(capture.linesStartingWith("render_gl2: "),
              (std::vector<std::string>{
                  "render_gl2: Render module initialization...",
                  "render_gl2: OpenGL version: " + glText(GL_VERSION),
                  "render_gl2: OpenGL GLSL version: " + glText(GL_SHADING_LANGUAGE_VERSION),
                  "render_gl2: OpenGL vendor: " + glText(GL_VENDOR),
                  "render_gl2: OpenGL renderer: " + glText(GL_RENDERER),
              }));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_LEQUAL);
    // A second start is refused; the text searched for is the asserted condition itself.
    EXPECT_NE(assertionText([&] { module.initialize(); }).find("'!_initialized'"), std::string::npos);
}

TEST_F(RenderModuleTest, StartLimitsPicturesToWhatTheDriverTakes)
{
    EXPECT_EQ(sys.loader().maxImageSide(), LoaderManager::MaxImageSide);
    sys.loader().setMaxImageSide(LoaderManager::MaxImageSide);
    RenderModule module(&sys, capture.dispatcher(), Info);
    ASSERT_TRUE(module.initialize());
    GLint driver = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driver);
    ASSERT_GT(driver, 0);
    // The lower of the two limits wins: a driver that takes larger textures does not raise the
    // loader's own cap.
    EXPECT_EQ(sys.loader().maxImageSide(), std::min<int>(driver, LoaderManager::MaxImageSide));
}

TEST_F(RenderModuleTest, ThresholdFiltersTheDriverLines)
{
    // The four driver lines seen at Trace are dropped at Info, while the opening line remains.
    RenderModule module(&sys, capture.dispatcher(), Info);
    ASSERT_TRUE(module.initialize());
    EXPECT_EQ(capture.linesStartingWith("render_gl2: "),
              std::vector<std::string>{"render_gl2: Render module initialization..."});
}

TEST_F(RenderModuleTest, ShutdownLeavesRenderersUsableUntilDestruction)
{
    GLuint program = 0;
    {
        RenderModule module(&sys, capture.dispatcher(), Trace);
        ASSERT_TRUE(module.initialize());
        Renderer* first = module.createRenderer();
        Renderer* second = module.createRenderer();
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first, second);
        // Kept as a number because the renderer and its program object are gone after the block,
        // when the id is looked up again.
        program = first->spriteShader().program->id();
        module.shutdown();
        EXPECT_FALSE(module.isInitialized());
        EXPECT_EQ(capture.levelOf("render_gl2: Render module shutdown..."), Info);
        EXPECT_NE(assertionText([&] { module.shutdown(); }).find("'_initialized'"), std::string::npos);
        EXPECT_TRUE(glIsProgram(program));
        first->clearBatches();
        EXPECT_NO_THROW(first->renderBatches());
    }
    // Destroying the module deleted its renderers and their GL objects.
    EXPECT_FALSE(glIsProgram(program));
}

TEST_F(RenderModuleTest, NeedsASystemModule)
{
    EXPECT_NE(assertionText([&] { RenderModule m(nullptr, capture.dispatcher(), Trace); }).find("'sys'"),
              std::string::npos);
}

TEST_F(RenderModuleTest, GlewFailureIsLoggedAndLeavesTheModuleDown)
{
    // Without a current context GLEW finds no GL version to start from.
    ASSERT_EQ(SDL_GL_MakeCurrent(gl->window(), nullptr), 0) << SDL_GetError();
    RenderModule module(&sys, capture.dispatcher(), Trace);
    EXPECT_FALSE(module.initialize());
    EXPECT_FALSE(module.isInitialized());
    const std::string reason = reinterpret_cast<const char*>(glewGetErrorString(GLEW_ERROR_NO_GL_VERSION));
    EXPECT_EQ(capture.linesStartingWith("render_gl2: "),
              (std::vector<std::string>{"render_gl2: Render module initialization...",
                                        "render_gl2: GLEW initialization failed: " + reason + "."}));
    EXPECT_EQ(capture.levels().back(), Error);
    // No renderer, which would need the GL entry points.
    EXPECT_NE(assertionText([&] { module.createRenderer(); }).find("'_initialized'"), std::string::npos);
    // Makes the context current again, so that the fixture's teardown runs with it.
    gl->makeCurrent();
}
