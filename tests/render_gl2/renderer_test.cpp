/*
 * Draws through a Renderer and reads the result back from GL, covering the sprite program,
 * batching, depth order, alpha cut-out, change tracking, shader logs, texture loading and
 * whole-pixel scaling. Quads are added to the vertex buffer that batch() finds for a texture, and
 * drawFrame() clears, sets the camera matrix and draws the batches. Batches persist between
 * frames, so a test that wants a fresh scene calls clearBatches() first. The change-tracking tests
 * depend on their order: fill, draw, alter, then ask changedArea().
 */
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "render_gl2/sprite_quad.h"
#include "support/assertion_text.h"
#include "support/gl_context.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "zeph/core/assert.h"
#include "zeph/render_gl2/gl_error.h"
#include "zeph/render_gl2/orthographic_camera.h"
#include "zeph/render_gl2/pixel_viewport.h"
#include "zeph/render_gl2/render_module.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/utils/image.h"
#include "zeph/utils/image_loader.h"
#include "zeph/utils/loader.h"

using namespace zeph;
using vorn_test::GlTest;
using vorn_test::Rgba;

namespace {

const Rgba black{0, 0, 0, 255};
const Rgba red{255, 0, 0, 255};
const Rgba green{0, 255, 0, 255};
const Rgba blue{0, 0, 255, 255};

using vorn_test::addQuad;

} // namespace

// A render module and its renderer on a 64 x 64 context; one view unit is one pixel.
class RendererTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // An ASSERT that fails in the base SetUp() only leaves that function, so the rest has to
        // be skipped here.
        if (HasFatalFailure()) return;
        sys = std::make_unique<SysModule>(capture.dispatcher(), Trace);
        // Pictures are looked up in the temporary directory that writePng() writes to, so tests
        // pass bare file names.
        sys->loader().setBasePath(data.path());
        module = std::make_unique<RenderModule>(sys.get(), capture.dispatcher(), Trace);
        ASSERT_TRUE(module->initialize());
        renderer = module->createRenderer();
        camera.setViewBox(Box3(Vector3(0, 0, -1), Vector3(64, 64, 1)));
    }
    void TearDown() override
    {
        // Deletes the GL textures while their context still exists, then the module with its
        // renderer, then the system module that the render module was given a pointer to.
        textures.clear();
        module.reset();
        sys.reset();
        GlTest::TearDown();
    }

    // A w x h texture of one colour per texel, nearest filtering, clamped.
    Texture& solidTexture(const std::vector<uint8_t>& rgba, int w = 1, int h = 1)
    {
        // A deque keeps references to its elements valid when it grows at the end, so textures
        // handed out earlier, and batches looked up by their addresses, stay usable. A vector
        // could move them.
        textures.emplace_back();
        Texture& t = textures.back();
        EXPECT_TRUE(t.upload(Image(w, h, FormatRGBA, rgba.data())));
        t.setFlags(Texture::ClampS | Texture::ClampT);
        return t;
    }
    VertexBuffer& batch(const Texture& t)
    {
        // Looks up the batch for the program, texture and format together, creating it on first
        // use; asking again with the same three returns the same buffer.
        return renderer->batchBuffer(renderer->spriteShader().program, &t, &renderer->spriteFormat());
    }
    // The per-frame contract of a screen, without the swap.
    void drawFrame()
    {
        // Depth has to be cleared along with colour, or the previous frame's nearer quads would
        // hide the new ones. The program and matrix are set before the batches draw, and the
        // closing check throws if GL has recorded an error.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderer->useSpriteProgram(camera.transform());
        renderer->renderBatches();
        ZEPH_GL_CHECK();
    }
    void writePng(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba)
    {
        // The surface borrows the caller's pixels instead of copying them, so `rgba` must outlive
        // it. On a little-endian machine ABGR8888 is the byte order R, G, B, A, and a row takes w
        // * 4 bytes.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), w, h, 32, w * 4,
                                                            SDL_PIXELFORMAT_ABGR8888);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(IMG_SavePNG(s, (data.path() / name).string().c_str()), 0) << SDL_GetError();
        SDL_FreeSurface(s);
    }
    // A second program built from the sprite program's sources.
    ProgramObject spriteProgramCopy()
    {
        // The two shader objects are local and end with this function; the linked program keeps
        // working without them.
        ShaderObject vertex = renderer->compileShader("copy", GL_VERTEX_SHADER, GlslSource(Renderer::vertexShaderText));
        ShaderObject fragment =
            renderer->compileShader("copy", GL_FRAGMENT_SHADER, GlslSource(Renderer::fragmentShaderText));
        return renderer->compileProgram("copy", renderer->spriteFormat(), vertex, fragment);
    }
    size_t countLines(const std::string& line) const
    {
        auto lines = capture.lines();
        return size_t(std::count(lines.begin(), lines.end(), line));
    }

    vorn_test::LogCapture capture;
    vorn_test::TempDir data;
    std::unique_ptr<SysModule> sys;
    std::unique_ptr<RenderModule> module;
    Renderer* renderer = nullptr;
    OrthographicCamera camera;
    std::deque<Texture> textures; // owned by the test; deleted before the context goes
};

TEST_F(RendererTest, SpriteProgramBindsItsAttributesAndUniforms)
{
    const SpriteShader& shader = renderer->spriteShader();
    ASSERT_NE(shader.program, nullptr);
    EXPECT_TRUE(shader.program->isLinked());
    const GLuint id = shader.program->id();
    EXPECT_EQ(glGetAttribLocation(id, "vx_position"), 0);
    EXPECT_EQ(glGetAttribLocation(id, "vx_color"), 1);
    EXPECT_EQ(glGetAttribLocation(id, "vx_texCoord"), 2);
    EXPECT_EQ(shader.viewMatrixLocation, glGetUniformLocation(id, "viewMatrix"));
    EXPECT_EQ(shader.textureLocation, glGetUniformLocation(id, "texture"));
    EXPECT_GE(shader.viewMatrixLocation, 0);
    EXPECT_GE(shader.textureLocation, 0);
    GLint attached = -1;
    glGetProgramiv(id, GL_ATTACHED_SHADERS, &attached);
    // Shaders are detached after linking, so the program does not keep them alive.
    EXPECT_EQ(attached, 0);
    // Position and colour take four floats each, 32 bytes, and the texture coordinates 8 more; the
    // vertex is 48 bytes long, so 8 bytes follow the last attribute.
    EXPECT_EQ(renderer->spriteFormat().size(), 48);
    EXPECT_EQ(renderer->spriteFormat().attributes().size(), 3u);
}

TEST_F(RendererTest, ShaderTextsAreAsShipped)
{
    for (const auto& [text, lines] : {std::pair{Renderer::vertexShaderText, 14}, {Renderer::fragmentShaderText, 13}}) {
        const std::string s(text);
        EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), lines);
        // Nothing commented out, nothing passed on that the fragment shader does not read.
        EXPECT_EQ(s.find("//"), std::string::npos);
        EXPECT_EQ(s.find("varying highp   vec4 position"), std::string::npos);
        EXPECT_EQ(s.back(), '\n');
        // rfind() with position 0 matches only at the start, so this asks for the three defines as
        // the opening lines.
        EXPECT_EQ(s.rfind("#define lowp\n#define mediump\n#define highp\n", 0), 0u);
    }
    // The cut-out relies on this branch: a fragment with alpha below one half is dropped and
    // leaves colour and depth untouched.
    EXPECT_NE(std::string(Renderer::fragmentShaderText).find("\tif(fcolor.a < .5){\n\t\tdiscard;\n\t}\n"),
              std::string::npos);
}

TEST_F(RendererTest, DefaultTexturePattern)
{
    const Texture& t = renderer->defaultTexture();
    ASSERT_TRUE(t.isValid());
    EXPECT_EQ(t.width(), 32u);
    EXPECT_EQ(t.height(), 32u);
    EXPECT_EQ(t.flags(), 0x00Eu);
    glBindTexture(GL_TEXTURE_2D, t.id());
    GLint mag = 0, min = 0, wrapS = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    EXPECT_EQ(mag, GL_LINEAR);
    EXPECT_EQ(min, GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(wrapS, GL_REPEAT);

    std::vector<Rgba> texels(32 * 32);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    int reds = 0, magentas = 0;
    for (int row = 0; row < 32; ++row)
        for (int col = 0; col < 32; ++col) {
            const bool border = row < 2 || row > 29 || col < 2 || col > 29;
            // Each diagonal is three texels wide: in row 10 the cross covers columns 9 to 11 and
            // 20 to 22.
            const bool cross = std::abs(col - row) <= 1 || std::abs(col - (31 - row)) <= 1;
            const Rgba want = border ? Rgba{255, 0, 255, 255} : cross ? red : Rgba{255, 255, 255, 255};
            const Rgba got = texels[row * 32 + col];
            EXPECT_EQ(got, want) << "row " << row << " col " << col;
            reds += got == red;
            magentas += got == Rgba{255, 0, 255, 255};
        }
    // The border ring is 1024 - 784 = 240 texels. Inside it each diagonal has 28 + 27 + 27 = 82,
    // and they share 4, so the pattern holds 160 red ones.
    EXPECT_EQ(magentas, 32 * 32 - 28 * 28);
    EXPECT_GT(reds, 100);
}

TEST_F(RendererTest, QuadsLandWhereTheCameraPutsThem)
{
    Texture& white = solidTexture({255, 255, 255, 255});
    addQuad(batch(white), 8, 8, 24, 40, 0, Vector4(0, 1, 0, 1));
    drawFrame();
    EXPECT_EQ(vorn_test::readPixel(8, 8), green);
    // A quad covers its lower edge but not its upper one: x from 8 to 24 fills pixels 8 to 23,
    // because pixel 24 has its centre at 24.5.
    EXPECT_EQ(vorn_test::readPixel(23, 39), green);
    EXPECT_EQ(vorn_test::readPixel(7, 8), black);
    EXPECT_EQ(vorn_test::readPixel(24, 20), black);
    EXPECT_EQ(vorn_test::readPixel(16, 40), black);

    // Moving the view box right by 100 units moves the scene left on screen.
    renderer->clearBatches();
    addQuad(batch(white), 108, 8, 124, 40, 0, Vector4(0, 1, 0, 1));
    // The quad's left edge lands at 108 - 100 = 8, so the same pixels as before must be green.
    camera.setViewBox(Box3(Vector3(100, 0, -1), Vector3(164, 64, 1)));
    drawFrame();
    EXPECT_EQ(vorn_test::readPixel(8, 8), green);
    EXPECT_EQ(vorn_test::readPixel(23, 39), green);
    EXPECT_EQ(vorn_test::readPixel(30, 30), black);
}

TEST_F(RendererTest, LargerZCoversSmallerInEitherOrder)
{
    Texture& white = solidTexture({255, 255, 255, 255});
    // The red quad has the larger z and the two overlap from 20 to 40, so pixel (30, 30) must be
    // red whichever is added first; the depth test decides, not the order.
    for (bool nearFirst : {true, false}) {
        renderer->clearBatches();
        VertexBuffer& b = batch(white);
        if (nearFirst) addQuad(b, 0, 0, 40, 40, 0.5f, Vector4(1, 0, 0, 1));
        addQuad(b, 20, 20, 60, 60, -0.5f, Vector4(0, 0, 1, 1));
        if (!nearFirst) addQuad(b, 0, 0, 40, 40, 0.5f, Vector4(1, 0, 0, 1));
        drawFrame();
        EXPECT_EQ(vorn_test::readPixel(30, 30), red) << nearFirst;
        EXPECT_EQ(vorn_test::readPixel(10, 10), red) << nearFirst;
        EXPECT_EQ(vorn_test::readPixel(50, 50), blue) << nearFirst;
    }
    // At equal depth the later quad wins.
    renderer->clearBatches();
    // Both calls return the same buffer, so the quads are drawn in the order added. The module's
    // GL_LEQUAL depth test lets the second replace the first at equal depth.
    addQuad(batch(white), 0, 0, 40, 40, 0.f, Vector4(1, 0, 0, 1));
    addQuad(batch(white), 20, 20, 60, 60, 0.f, Vector4(0, 0, 1, 1));
    drawFrame();
    EXPECT_EQ(vorn_test::readPixel(30, 30), blue);
}

TEST_F(RendererTest, TexelsBelowHalfAlphaAreCutOut)
{
    // Left texel opaque, right texel alpha 100/255 (about 0.39).
    Texture& t = solidTexture({0, 255, 0, 255, 0, 255, 0, 100}, 2, 1);
    // Tint and texel alpha multiply: a tint of 0.6 gives 0.6 on the left, kept, and about 0.6 *
    // 0.39 = 0.24 on the right, dropped. At 0.4 the left falls below one half as well.
    struct Case {
        float alpha;
        bool leftShown, rightShown;
    } cases[] = {{1.f, true, false}, {0.6f, true, false}, {0.4f, false, false}};
    // A grey background shows through wherever a fragment was discarded.
    glClearColor(0.5f, 0.5f, 0.5f, 1.f);
    const Rgba grey = Rgba{128, 128, 128, 255}, shown = Rgba{0, 255, 0, 255};
    for (const Case& c : cases) {
        renderer->clearBatches();
        addQuad(batch(t), 0, 0, 64, 64, 0, Vector4(1, 1, 1, c.alpha));
        drawFrame();
        // Kept fragments are written whole: nothing is blended with the background.
        EXPECT_EQ(vorn_test::readPixel(16, 32), c.leftShown ? shown : grey) << c.alpha;
        EXPECT_EQ(vorn_test::readPixel(48, 32), c.rightShown ? shown : grey) << c.alpha;
    }
    glClearColor(0.f, 0.f, 0.f, 0.f);
}

TEST_F(RendererTest, TwoTexturesGiveTwoBatches)
{
    Texture& r = solidTexture({255, 0, 0, 255});
    Texture& b = solidTexture({0, 0, 255, 255});
    EXPECT_EQ(renderer->batchCount(), 0u);
    VertexBuffer& rb = batch(r);
    VertexBuffer& bb = batch(b);
    EXPECT_NE(&rb, &bb);
    // Creating the second batch must not move the first: the references taken above are still
    // compared and used after it.
    EXPECT_EQ(&batch(r), &rb);
    EXPECT_EQ(&batch(b), &bb);
    EXPECT_EQ(renderer->batchCount(), 2u);
    EXPECT_EQ(rb.vertexSize(), 48);

    addQuad(batch(r), 0, 0, 32, 64, 0, Vector4(1, 1, 1, 1));
    addQuad(batch(b), 32, 0, 64, 64, 0, Vector4(1, 1, 1, 1));
    // Lies at z = 0.5 over both columns, so it covers the blue quad in the top rows whichever
    // batch is drawn first.
    addQuad(batch(r), 0, 48, 64, 64, 0.5f, Vector4(1, 1, 1, 1));
    EXPECT_EQ(rb.vertexCount(), 8u);
    // Six indices belong to the first quad, so element 6 starts the second one, whose vertices
    // begin at 4. Indices count through the whole buffer and do not restart at zero for a new
    // quad.
    EXPECT_EQ(rb.indexData()[6], 4u);
    drawFrame();
    EXPECT_EQ(vorn_test::readPixel(10, 10), red);
    EXPECT_EQ(vorn_test::readPixel(50, 10), blue);
    EXPECT_EQ(vorn_test::readPixel(50, 56), red);
    EXPECT_EQ(renderer->batchCount(), 2u);
}

TEST_F(RendererTest, ManyBatchesStayDistinct)
{
    std::vector<Texture*> ts;
    std::vector<VertexBuffer*> buffers;
    for (int i = 0; i < 20; ++i) {
        ts.push_back(&solidTexture({uint8_t(i), 0, 0, 255}));
        buffers.push_back(&batch(*ts.back()));
    }
    EXPECT_EQ(renderer->batchCount(), 20u);
    for (int round = 0; round < 2; ++round)
        for (int i = 19; i >= 0; --i) EXPECT_EQ(&batch(*ts[i]), buffers[i]) << i;
    // Another format or program is another batch, even for the same texture.
    VertexFormat other(sizeof(SpriteVertex), spriteVertexAttribs);
    VertexBuffer& otherFormat = renderer->batchBuffer(renderer->spriteShader().program, ts[0], &other);
    EXPECT_NE(&otherFormat, buffers[0]);
    const ProgramObject otherProgram = spriteProgramCopy();
    ASSERT_TRUE(otherProgram.isLinked());
    EXPECT_NE(&renderer->batchBuffer(&otherProgram, ts[0], &renderer->spriteFormat()), buffers[0]);
    // One batch for the second format and one for the second program bring the count from 20 to
    // 22.
    EXPECT_EQ(renderer->batchCount(), 22u);
    EXPECT_EQ(&batch(*ts[0]), buffers[0]);
}

TEST_F(RendererTest, ABatchWithoutProgramOrFormatIsRefusedAndTheOthersStillDraw)
{
    Texture& white = solidTexture({255, 255, 255, 255});
    addQuad(batch(white), 0, 0, 64, 64, 0, Vector4(1, 1, 1, 1));
    const ProgramObject* program = renderer->spriteShader().program;
    const VertexFormat* format = &renderer->spriteFormat();
    const struct {
        const char* name;
        const ProgramObject* program;
        const VertexFormat* format;
    } cases[] = {{"no program", nullptr, format}, {"no format", program, nullptr}, {"neither", nullptr, nullptr}};
    for (const auto& c : cases) {
        // The check has to run before a batch is stored: the count stays at 1, and drawFrame()
        // afterwards finds no batch without a program or format.
        EXPECT_NE(vorn_test::assertionText([&] { renderer->batchBuffer(c.program, &white, c.format); })
                      .find("'key.program && key.format'"),
                  std::string::npos)
            << c.name;
        EXPECT_EQ(renderer->batchCount(), 1u) << c.name;
    }
    drawFrame();
    EXPECT_EQ(vorn_test::readPixel(32, 32), (Rgba{255, 255, 255, 255}));
}

TEST_F(RendererTest, ClearedBatchesDrawNothingAndKeepTheirBuffers)
{
    Texture& white = solidTexture({255, 255, 255, 255});
    VertexBuffer& b = batch(white);
    addQuad(b, 0, 0, 64, 64, 0, Vector4(1, 1, 1, 1));
    drawFrame();
    EXPECT_EQ(vorn_test::readPixel(32, 32), (Rgba{255, 255, 255, 255}));
    // Compared after the batch was cleared and drawn again: emptying drops the vertices but keeps
    // the GL buffer for reuse.
    const GLuint vbo = b.vertexBufferId();

    renderer->clearBatches();
    EXPECT_EQ(b.vertexCount(), 0u);
    EXPECT_EQ(renderer->batchCount(), 1u);
    drawFrame();
    EXPECT_EQ(vorn_test::readPixel(32, 32), black);
    EXPECT_EQ(b.vertexBufferId(), vbo);
}

TEST_F(RendererTest, BatchesCountAsUnchangedOnlyWhenTheyHoldWhatWasDrawnLast)
{
    Texture& redSheet = solidTexture({255, 0, 0, 255});
    Texture& blueSheet = solidTexture({0, 0, 255, 255});
    auto fillScene = [&] {
        renderer->clearBatches();
        addQuad(batch(redSheet), 0, 0, 32, 32, 0, Vector4(1, 1, 1, 1));
        addQuad(batch(blueSheet), 32, 0, 64, 32, 0, Vector4(1, 1, 1, 1));
    };
    // As the game asks before drawing a frame again: nothing changed at all.
    auto unchanged = [&] {
        // An unset optional means the change cannot be bounded, an empty box that nothing changed;
        // so only a box that is present and empty counts as unchanged.
        const std::optional<Box2> area = renderer->changedArea();
        return area && area->isEmpty();
    };
    // Nothing drawn yet: a scene is news.
    fillScene();
    EXPECT_FALSE(unchanged());
    drawFrame();
    const struct {
        const char* name;
        std::function<void()> change; // after the scene is filled again
        bool unchanged;
    } cases[] = {
        {"the same scene", [] {}, true},
        {"a quad one unit over", [&] { addQuad(batch(redSheet), 1, 0, 33, 32, 0, Vector4(1, 1, 1, 1)); }, false},
        {"another colour", [&] { addQuad(batch(redSheet), 0, 0, 32, 32, 0, Vector4(1, 1, 1, 0.5f)); }, false},
        {"a quad of the other texture", [&] { addQuad(batch(blueSheet), 0, 0, 32, 32, 0, Vector4(1, 1, 1, 1)); }, false},
        {"one batch emptied", [&] { batch(blueSheet).clear(); }, false},
        {"everything emptied", [&] { renderer->clearBatches(); }, false},
    };
    for (const auto& c : cases) {
        // The scene is refilled from scratch for each case, so the answer depends on the contents
        // of the batches and not on whether they were touched.
        fillScene();
        c.change();
        EXPECT_EQ(unchanged(), c.unchanged) << c.name;
        // Once drawn, the same batches are what the window shows.
        drawFrame();
        EXPECT_TRUE(unchanged()) << c.name;
        // Draws the plain scene again so that the next case is compared with it and not with this
        // case's altered one.
        fillScene();
        drawFrame();
    }
}

TEST_F(RendererTest, TheChangedAreaBoundsWhatChangedAsItWasAndAsItIs)
{
    Texture& redSheet = solidTexture({255, 0, 0, 255});
    Texture& blueSheet = solidTexture({0, 0, 255, 255});
    const Vector4 white(1, 1, 1, 1);
    // A red quad at (0, 0)-(10, 10) and a blue one at (100, 100)-(110, 110).
    auto fillScene = [&] {
        renderer->clearBatches();
        addQuad(batch(redSheet), 0, 0, 10, 10, 0, white);
        addQuad(batch(blueSheet), 100, 100, 110, 110, 0, white);
    };
    auto box = [](float x0, float y0, float x1, float y1) { return Box2(Vector2(x0, y0), Vector2(x1, y1)); };
    // Kept outside the cases because the batch created with it remains in the renderer and is
    // still there at the closing drawFrame().
    VertexFormat otherFormat(sizeof(SpriteVertex), spriteVertexAttribs);
    const struct {
        const char* name;
        std::function<void()> change; // on the filled scene
        std::optional<Box2> bound; // empty: nothing changed
    } cases[] = {
        {"nothing", [] {}, Box2()},
        {"the blue quad moved",
         [&] {
             // Moving from x 100-110 to 105-115 changes both places, so the bound runs from 100 to
             // 115.
             batch(blueSheet).clear();
             addQuad(batch(blueSheet), 105, 100, 115, 110, 0, white);
         },
         box(100, 100, 115, 110)},
        {"the red quad recoloured",
         [&] {
             batch(redSheet).clear();
             addQuad(batch(redSheet), 0, 0, 10, 10, 0, Vector4(1, 1, 1, 0.5f));
         },
         box(0, 0, 10, 10)},
        {"both moved, far apart",
         [&] {
             // The result is one box, so two changes far apart also take in the unchanged space
             // between them: from (0, 0), the old red corner, to (110, 111), the new blue one.
             renderer->clearBatches();
             addQuad(batch(redSheet), 1, 0, 11, 10, 0, white);
             addQuad(batch(blueSheet), 100, 101, 110, 111, 0, white);
         },
         box(0, 0, 110, 111)},
        {"a red quad more after it", [&] { addQuad(batch(redSheet), 50, 60, 70, 80, 0, white); },
         box(50, 60, 70, 80)},
        {"a red quad more before it",
         [&] {
             // The old red quad moves from vertices 0-3 to 4-7 but looks the same, so only the new
             // quad counts. Comparing vertex by vertex from the front would include (0, 0)-(10,
             // 10) too.
             batch(redSheet).clear();
             addQuad(batch(redSheet), 50, 60, 70, 80, 0, white);
             addQuad(batch(redSheet), 0, 0, 10, 10, 0, white);
         },
         box(50, 60, 70, 80)},
        {"the red quad swapped for another",
         [&] {
             // Old and new quads both count: (0, 0)-(10, 10) joined with (20, 20)-(30, 30).
             batch(redSheet).clear();
             addQuad(batch(redSheet), 20, 20, 30, 30, 0, white);
         },
         box(0, 0, 30, 30)},
        {"the blue batch gone", [&] { batch(blueSheet).clear(); }, box(100, 100, 110, 110)},
        {"a batch of another vertex format",
         [&] {
             // A batch that was not in the last drawn frame and has its own format gives no box,
             // which is a different answer from an empty box.
             addQuad(renderer->batchBuffer(renderer->spriteShader().program, &redSheet, &otherFormat), 0, 0, 1, 1, 0,
                     white);
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        fillScene();
        drawFrame();
        c.change();
        const std::optional<Box2> area = renderer->changedArea();
        ASSERT_EQ(area.has_value(), c.bound.has_value()) << c.name;
        if (area) {
            EXPECT_EQ(area->isEmpty(), c.bound->isEmpty()) << c.name;
            if (!c.bound->isEmpty()) {
                EXPECT_TRUE(area->isApprox(*c.bound))
                    << c.name << ": " << area->min().transpose() << " - " << area->max().transpose();
            }
        }
        // Draws an empty frame between cases; the next fillScene() and drawFrame() then set the
        // baseline anew.
        renderer->clearBatches();
        drawFrame();
    }
}

TEST_F(RendererTest, CompiledProgramsTakeTheirAttributeLocationsFromTheFormat)
{
    // Locations in neither declaration, alphabetical nor reverse order, so a driver choosing
    // them by itself cannot match by chance.
    const VertexAttribInfo table[] = {
        {"vx_position", 1, 4, GL_FLOAT, GL_FALSE, 0},
        {"vx_color", 2, 4, GL_FLOAT, GL_FALSE, 16},
        {"vx_texCoord", 0, 2, GL_FLOAT, GL_FALSE, 32},
        {nullptr, 0, 0, 0, GL_FALSE, 0},
    };
    // The entry with a null name ends the table, so three attributes remain. Their locations must
    // be bound before linking, since GL applies them only then.
    const VertexFormat format(48, table);
    ShaderObject vs = renderer->compileShader("vs", GL_VERTEX_SHADER, GlslSource(Renderer::vertexShaderText));
    ShaderObject fs = renderer->compileShader("fs", GL_FRAGMENT_SHADER, GlslSource(Renderer::fragmentShaderText));
    ProgramObject p = renderer->compileProgram("permuted", format, vs, fs);
    ASSERT_TRUE(p.isLinked());
    for (const VertexAttribInfo& a : format.attributes())
        EXPECT_EQ(glGetAttribLocation(p.id(), a.name), GLint(a.index)) << a.name;
}

TEST_F(RendererTest, ShaderDiagnosticsGoToTheLog)
{
    // Drops the lines logged while the module started, so the comparison below sees this compile
    // alone.
    capture.clear();
    ShaderObject bad = renderer->compileShader("sprite", GL_FRAGMENT_SHADER,
                                               GlslSource("void main() { gl_FragColor = vec4(1.) }\n"));
    EXPECT_FALSE(bad.isCompiled());
    std::string driverText;
    // The wording is the driver's own, so the expected line is built from the shader's log instead
    // of fixed text.
    bad.getLog(driverText);
    ASSERT_FALSE(driverText.empty());
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"render_gl2: Failed to compile fragment shader object \"sprite\":\n" + driverText});
    EXPECT_EQ(capture.levels(), std::vector<int>{Error});

    capture.clear();
    ShaderObject badVertex = renderer->compileShader("other", GL_VERTEX_SHADER, GlslSource("void main() {"));
    EXPECT_FALSE(badVertex.isCompiled());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].rfind("render_gl2: Failed to compile vertex shader object \"other\":\n", 0), 0u);

    // A clean compile logs nothing; a program without main() fails to link and is logged.
    capture.clear();
    ShaderObject vs = renderer->compileShader("sprite", GL_VERTEX_SHADER, GlslSource(Renderer::vertexShaderText));
    // A shader without main() is valid to compile; the lack shows only when the program is linked,
    // which is the failure wanted here.
    ShaderObject noMain = renderer->compileShader("x", GL_FRAGMENT_SHADER, GlslSource("void helper() {}\n"));
    ASSERT_TRUE(vs.isCompiled() && noMain.isCompiled());
    EXPECT_TRUE(capture.lines().empty());
    ProgramObject p = renderer->compileProgram("broken", renderer->spriteFormat(), vs, noMain);
    EXPECT_FALSE(p.isLinked());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].rfind("render_gl2: Failed to link shader \"broken\":\n", 0), 0u);
    EXPECT_GT(capture.lines()[0].size(), std::string("render_gl2: Failed to link shader \"broken\":\n").size());
    GLint attached = -1;
    // The shaders are detached even though the link failed.
    glGetProgramiv(p.id(), GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 0);
}

TEST_F(RendererTest, LoadTextureOncePerPathAndFlags)
{
    writePng("bg.png", 2, 1, {10, 20, 30, 255, 40, 50, 60, 255});
    Texture* a = renderer->loadTexture("bg.png", 0xA0);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isValid());
    EXPECT_EQ(a->width(), 2u);
    EXPECT_EQ(a->flags(), 0xA0u);
    glBindTexture(GL_TEXTURE_2D, a->id());
    GLint wrapS = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);

    // The path and flags together identify a texture, so this returns the first pointer, and the
    // warning is not logged again.
    EXPECT_EQ(renderer->loadTexture("bg.png", 0xA0), a);
    const std::string warning = "render_gl2: Texture \"bg.png\" not preloaded.";
    EXPECT_EQ(countLines(warning), 1u);
    EXPECT_EQ(capture.levelOf(warning), Warning);

    Texture* b = renderer->loadTexture("bg.png", Texture::MinNearestMipmapNearest);
    EXPECT_NE(b, a);
    EXPECT_TRUE(b->isValid());
    EXPECT_EQ(b->flags(), unsigned(Texture::MinNearestMipmapNearest));
    EXPECT_EQ(countLines(warning), 2u);
    // The decoded pixels were freed once uploaded: the second texture copies the first one's
    // picture on the GPU instead of reading the file again.
    EXPECT_FALSE(sys->loader().load<ImageLoader>("bg.png")->image().isValid());
    std::vector<uint8_t> copied(8, 0);
    glBindTexture(GL_TEXTURE_2D, b->id());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, copied.data());
    EXPECT_EQ(copied, (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
    // Only the texture that samples mipmaps has a chain (2 x 1, then 1 x 1).
    for (const Texture* t : {a, b}) {
        glBindTexture(GL_TEXTURE_2D, t->id());
        GLint maxLevel = -1, below = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &below);
        // Texture b goes down to a 1 x 1 level 1, so its maximum level and that level's width are
        // both 1. Texture a stops at level 0, and GL reports width 0 for a level that does not
        // exist.
        EXPECT_EQ(maxLevel, t == b ? 1 : 0);
        EXPECT_EQ(below, t == b ? 1 : 0);
    }
    auto lines = capture.lines();
    // The loader's line appears once although two textures were made from the picture and the test
    // itself asked the loader for it again.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("sys_sdl2: Loading bg.png from thread", 0) == 0; }),
              1);
    EXPECT_EQ(a->flags(), 0xA0u);
}

TEST_F(RendererTest, MissingPictureGivesAnEmptyTexture)
{
    Texture* t = renderer->loadTexture("nope.png", 0xA0);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->isValid());
    auto lines = capture.lines();
    auto warning = std::find(lines.begin(), lines.end(), "render_gl2: Texture \"nope.png\" not preloaded.");
    ASSERT_NE(warning, lines.end());
    auto failure = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("sys_sdl2: Unable to load image \"nope.png\": ", 0) == 0;
    });
    ASSERT_NE(failure, lines.end());
    // Both are iterators into `lines`, so this compares positions: the warning comes before the
    // failed load.
    EXPECT_LT(warning, failure);
    // Asked again, it stays empty without another load.
    EXPECT_EQ(renderer->loadTexture("nope.png", 0xA0), t);
    EXPECT_FALSE(t->isValid());
}

// A window larger than the view: the picture of a 640 x 360 view in whole-pixel blocks.
class PixelViewportDrawTest : public RendererTest, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    int contextWidth() const override { return GetParam().first; }
    int contextHeight() const override { return GetParam().second; }
};

TEST_P(PixelViewportDrawTest, EveryUnitIsAWholeBlockOfPixelsInsideBlackBorders)
{
    const int w = GetParam().first, h = GetParam().second;
    // For 1366 x 768 this gives scale 2, a view of 640 x 384 and an area of 1280 x 768 starting at
    // x = 43.
    const PixelViewport v = fitPixelViewport(w, h);
    ASSERT_FALSE(v.empty());
    // Every texel of the picture its own colour, so a pixel tells which texel it shows.
    const int tw = 640, th = v.viewHeight;
    auto texel = [](int x, int row) {
        return Rgba{uint8_t(x % 251), uint8_t(row % 241), uint8_t(((x / 251) * 64 + (row / 241) * 128 + 16) % 256), 255};
    };
    std::vector<uint8_t> rgba;
    for (int row = 0; row < th; ++row)
        for (int x = 0; x < tw; ++x) {
            const Rgba c = texel(x, row);
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
    const Texture& picture = solidTexture(rgba, tw, th);
    addQuad(batch(picture), 0, 0, float(tw), float(th), 0, Vector4(1, 1, 1, 1));
    // Confines drawing to the covered part. glClear() ignores the viewport, so drawFrame() still
    // blackens the borders.
    glViewport(v.x, v.y, v.width, v.height);
    camera.setViewBox(Box3(Vector3(0, 0, -1), Vector3(float(PixelViewport::viewWidth), float(v.viewHeight), 1)));
    drawFrame();

    const std::vector<Rgba> pixels = vorn_test::readPixels(0, 0, w, h);
    ASSERT_EQ(pixels.size(), size_t(w) * size_t(h));
    int wrong = 0;
    std::string first;
    // The limit is tested between rows, so a broken row is counted to its end and then the scan
    // stops early.
    for (int py = 0; py < h && wrong < 20; ++py)
        for (int px = 0; px < w; ++px) {
            // At 1366 x 768, pixel (45, 767) is inside: (45 - 43) / 2 = 1 and 383 - 767 / 2 = 0,
            // so it must show column 1 of the picture's top row.
            const bool inside = px >= v.x && px < v.x + v.width && py >= v.y && py < v.y + v.height;
            // Pixel rows count from the bottom, the picture's rows from the top.
            const Rgba expected = inside ? texel((px - v.x) / v.scale, th - 1 - (py - v.y) / v.scale) : black;
            const Rgba got = pixels[size_t(py) * size_t(w) + size_t(px)];
            // Only the first mismatch is written out; the post-increment keeps `wrong` counting
            // the later ones.
            if (got != expected && wrong++ == 0) {
                std::ostringstream out;
                out << "pixel " << px << "," << py << ": " << got << " expected " << expected;
                first = out.str();
            }
        }
    EXPECT_EQ(wrong, 0) << first;
}

// The sizes cover no border (1920 x 1080, scale 3), borders at the sides (1366 x 768, scale 2) and
// borders on four sides (800 x 600, scale 1).
INSTANTIATE_TEST_SUITE_P(WindowSizes, PixelViewportDrawTest,
                         ::testing::Values(std::make_pair(1920, 1080), std::make_pair(1366, 768), std::make_pair(800, 600)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& p) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the size is joined with an x, as in 800x600.
                             return std::to_string(p.param.first) + "x" + std::to_string(p.param.second);
                         });
