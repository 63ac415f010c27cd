/*
 * Draws one small scene through OffscreenTarget and compares the window's pixels between its two
 * modes: rendering at view size and scaling up on present, or drawing straight to the window. The
 * fixture starts the system and render modules, uploads three textures and sets the camera once;
 * frame() then clears, begins the target, clears again, fills the batches, draws, presents and
 * reads back. The tests vary the target rectangle: two or three times the view, and a rectangle
 * centred in a larger window.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render_gl2/sprite_quad.h"
#include "support/gl_context.h"
#include "support/log_capture.h"
#include "zeph/render_gl2/gl_error.h"
#include "zeph/render_gl2/offscreen_target.h"
#include "zeph/render_gl2/orthographic_camera.h"
#include "zeph/render_gl2/render_module.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/utils/image.h"

using namespace zeph;
using vorn_test::Rgba;

namespace {

constexpr int viewW = 640, viewH = 360;

// A still scene of a 640 x 360 view: a background of distinct texels, a sprite with cut-out
// texels in front of it and a tinted quad in front of both, all at whole units.
class OffscreenTargetTest : public vorn_test::GlTest {
protected:
    int contextWidth() const override { return 1920; }
    int contextHeight() const override { return 1080; }

    void SetUp() override
    {
        GlTest::SetUp();
        // A failed ASSERT in GlTest::SetUp() returns from that function only, so this has to stop
        // here before GL is used without a context.
        if (HasFatalFailure()) return;
        sys = std::make_unique<SysModule>(capture.dispatcher(), Info);
        module = std::make_unique<RenderModule>(sys.get(), capture.dispatcher(), Info);
        ASSERT_TRUE(module->initialize());
        renderer = module->createRenderer();
        camera.setViewBox(Box3(Vector3(0, 0, -1), Vector3(viewW, viewH, 1)));

        std::vector<uint8_t> bg;
        // The casts keep the low eight bits: at x = 100, y = 50 the red is 750 - 512 = 238 and the
        // green 283 - 256 = 27. Neighbouring texels differ, so a shift by one pixel shows up.
        for (int y = 0; y < viewH; ++y)
            for (int x = 0; x < viewW; ++x)
                bg.insert(bg.end(), {uint8_t(x * 7 + y), uint8_t(y * 5 + x / 3), uint8_t((x ^ y) * 3), 255});
        std::vector<uint8_t> sprite;
        // Alpha is 0 where x + y is a multiple of 3, as at (0, 0) and (1, 2), and 255 elsewhere,
        // which cuts diagonal holes into the sprite.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) sprite.insert(sprite.end(), {250, uint8_t(x * 30), uint8_t(y * 30), uint8_t((x + y) % 3 ? 255 : 0)});
        background = texture(viewW, viewH, bg);
        spriteTexture = texture(8, 8, sprite);
        white = texture(1, 1, {255, 255, 255, 255});
    }
    // Textures go first, while the context still exists, then the render module, then the system
    // module it was given a pointer to. The base class comes last because it ends the context.
    void TearDown() override
    {
        background.reset();
        spriteTexture.reset();
        white.reset();
        module.reset();
        sys.reset();
        GlTest::TearDown();
    }
    std::unique_ptr<Texture> texture(int w, int h, const std::vector<uint8_t>& rgba)
    {
        auto t = std::make_unique<Texture>();
        EXPECT_TRUE(t->upload(Image(w, h, FormatRGBA, rgba.data())));
        t->setFlags(Texture::ClampS | Texture::ClampT);
        return t;
    }
    void quad(const Texture& t, float x0, float y0, float x1, float y1, float z, const Vector4& color)
    {
        vorn_test::addQuad(renderer->batchBuffer(renderer->spriteShader().program, &t, &renderer->spriteFormat()), x0,
                           y0, x1, y1, z, color);
    }
    // One frame through `target` onto (x, y, w, h) of a window of the context's size; the
    // window's pixels of that rectangle are returned, rows bottom first.
    std::vector<Rgba> frame(OffscreenTarget& target, int x, int y, int w, int h)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, gl->width(), gl->height());
        glClearColor(0.2f, 0.4f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); // stale contents a frame must replace
        glClearColor(0, 0, 0, 0);
        // begin() sets where the following clear and draws land, so it must precede them;
        // present() comes after renderBatches(), when the picture is complete.
        target.begin(viewW, viewH, x, y, w, h);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderer->clearBatches();
        quad(*background, 0, 0, viewW, viewH, 0, Vector4(1, 1, 1, 1));
        quad(*spriteTexture, 100, 50, 164, 114, 0.5f, Vector4(1, 1, 1, 1));
        quad(*white, 300, 200, 331, 217, 0.7f, Vector4(0.25f, 1, 0.5f, 1));
        renderer->useSpriteProgram(camera.transform());
        renderer->renderBatches();
        target.present(gl->width(), gl->height());
        ZEPH_GL_CHECK();
        std::vector<Rgba> pixels = vorn_test::readPixels(0, 0, gl->width(), gl->height());
        std::vector<Rgba> out;
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col) {
                // Both coordinates are window pixels: column 5 of row 2 in a 1920 wide window is
                // element 3845.
                Rgba p = pixels[size_t(row) * size_t(gl->width()) + size_t(col)];
                p.a = 255; // the window's alpha is not shown
                out.push_back(p);
            }
        return out;
    }

    // Declared first and so destroyed last, since the modules below are given its dispatcher.
    vorn_test::LogCapture capture;
    std::unique_ptr<SysModule> sys;
    std::unique_ptr<RenderModule> module;
    // Owned by the module and deleted with it, so the pointer is dead after module.reset().
    Renderer* renderer = nullptr;
    OrthographicCamera camera;
    std::unique_ptr<Texture> background, spriteTexture, white;
};

size_t differences(const std::vector<Rgba>& a, const std::vector<Rgba>& b)
{
    // Lists of unequal length count as at least the longer length, so they cannot pass as equal:
    // sizes 3 and 5 give 5, plus the mismatches among the first 3.
    size_t n = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
    return n;
}

} // namespace

TEST_F(OffscreenTargetTest, TheDriverHereHasFramebufferObjects)
{
    EXPECT_TRUE(OffscreenTarget::driverHasFramebufferObjects());
    EXPECT_TRUE(OffscreenTarget().isOffscreen());
    EXPECT_FALSE(OffscreenTarget(false).isOffscreen());
}

TEST_F(OffscreenTargetTest, OffscreenAndDirectFramesAreTheSameAtTwiceTheView)
{
    OffscreenTarget offscreen;
    OffscreenTarget direct(false);
    const std::vector<Rgba> drawnOffscreen = frame(offscreen, 0, 0, 1280, 720);
    EXPECT_EQ(offscreen.width(), viewW);
    EXPECT_EQ(offscreen.height(), viewH);
    const std::vector<Rgba> drawnDirectly = frame(direct, 0, 0, 1280, 720);
    EXPECT_EQ(direct.width(), 0); // nothing was allocated
    EXPECT_EQ(differences(drawnOffscreen, drawnDirectly), 0u);
    // The scene is there: the tinted quad, 2 x 2 pixels per unit.
    EXPECT_EQ(drawnOffscreen[size_t(2 * 200) * 1280 + 2 * 300], (Rgba{64, 255, 128, 255}));
    // Row 434 is the first above the tinted quad, whose upper edge is at unit 217, so both modes
    // must end the quad on the same pixel row.
    EXPECT_EQ(drawnOffscreen[size_t(2 * 217) * 1280 + 2 * 300], drawnDirectly[size_t(2 * 217) * 1280 + 2 * 300]);
}

TEST_F(OffscreenTargetTest, ThreeTimesTheViewShowsEachUnitAsThreeByThreePixels)
{
    OffscreenTarget offscreen;
    const std::vector<Rgba> big = frame(offscreen, 0, 0, 1920, 1080);
    // The same scene at one pixel per unit, read back from a frame drawn directly at that size.
    OffscreenTarget direct(false);
    const std::vector<Rgba> units = frame(direct, 0, 0, viewW, viewH);
    size_t wrong = 0;
    // Integer division maps a window pixel to its unit: x = 5 and y = 7 fall in unit (1, 2).
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x)
            wrong += big[size_t(y) * 1920 + size_t(x)] != units[size_t(y / 3) * viewW + size_t(x / 3)];
    EXPECT_EQ(wrong, 0u);
}

TEST_F(OffscreenTargetTest, AViewSmallerThanTheWindowIsCentredOnBlack)
{
    struct Case {
        bool offscreen;
    } cases[] = {{true}, {false}};
    std::vector<std::vector<Rgba>> windows;
    for (const Case& c : cases) {
        OffscreenTarget target(c.offscreen);
        frame(target, 320, 180, 1280, 720);
        // frame() returns the rectangle alone, so the whole window is read again here to see the
        // borders.
        windows.push_back(vorn_test::readPixels(0, 0, 1920, 1080));
        if (c.offscreen) {
            // Borders cleared to black; the view in the middle.
            EXPECT_EQ(windows.back()[10].r, 0);
            EXPECT_EQ(windows.back()[size_t(1079) * 1920 + 1919].b, 0);
        }
    }
    // Inside the rectangle both paths agree.
    size_t wrong = 0;
    for (int y = 180; y < 900; ++y)
        for (int x = 320; x < 1600; ++x) {
            const size_t i = size_t(y) * 1920 + size_t(x);
            Rgba a = windows[0][i], b = windows[1][i];
            a.a = b.a = 255;
            wrong += a != b;
        }
    EXPECT_EQ(wrong, 0u);
}
