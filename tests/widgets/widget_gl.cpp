/*
 * Builds the SDL and GL2 engine modules on top of the base fixture's GL context and turns the raw
 * contents of a sprite batch back into quads that tests can compare. SetUp creates the engine and
 * takes a renderer from it, and texture() makes the pictures that batches are looked up by.
 * quads() reads through vertices() and indices(), which both go through batch(). TearDown undoes
 * this in reverse, with the base fixture's context going last.
 */
#include "widget_gl.h"

#include "zeph/render_gl2/render_module.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/utils/image.h"

// The order of the members matters: render is built from the address of sys, so sys is constructed
// first and destroyed last.
struct WidgetGlTest::Engine {
    zeph::SysModule sys{nullptr, 0};
    zeph::RenderModule render{&sys, nullptr, 0};
};

// Both are defined here because unique_ptr<Engine> can only be destroyed where Engine is a
// complete type.
WidgetGlTest::WidgetGlTest() = default;
WidgetGlTest::~WidgetGlTest() = default;

void WidgetGlTest::SetUp()
{
    GlTest::SetUp();
    // A fatal assertion only leaves the function it stands in, so without this check the engine
    // would be built even when the base set-up had failed.
    if (HasFatalFailure()) return;
    _engine = std::make_unique<Engine>();
    ASSERT_TRUE(_engine->render.initialize());
    renderer = _engine->render.createRenderer();
}

void WidgetGlTest::TearDown()
{
    // GL objects go while their context is still there.
    _textures.clear();
    _engine.reset();
    GlTest::TearDown();
}

zeph::Texture* WidgetGlTest::texture(int width, int height)
{
    // Opaque white at four bytes per pixel: 64 x 32 takes 8192 bytes.
    const std::vector<uint8_t> pixels(size_t(width * height * 4), 0xFF);
    // A deque keeps its elements in place as it grows at the end, so pointers returned earlier
    // hold until TearDown clears it.
    _textures.emplace_back();
    EXPECT_TRUE(_textures.back().upload(zeph::Image(width, height, zeph::FormatRGBA, pixels.data())));
    EXPECT_EQ(_textures.back().width(), width);
    return &_textures.back();
}

zeph::VertexBuffer& WidgetGlTest::batch(const zeph::Texture* texture)
{
    return renderer->batchBuffer(renderer->spriteShader().program, texture, &renderer->spriteFormat());
}

std::vector<zeph::SpriteVertex> WidgetGlTest::vertices(const zeph::Texture* texture)
{
    const zeph::VertexBuffer& buffer = batch(texture);
    EXPECT_EQ(buffer.vertexSize(), GLsizei(sizeof(zeph::SpriteVertex)));
    const auto* first = reinterpret_cast<const zeph::SpriteVertex*>(buffer.vertexData());
    // Returns a copy, so the result does not depend on what later happens to the batch.
    return std::vector<zeph::SpriteVertex>(first, first + buffer.vertexCount());
}

std::vector<GLuint> WidgetGlTest::indices(const zeph::Texture* texture)
{
    const zeph::VertexBuffer& buffer = batch(texture);
    return std::vector<GLuint>(buffer.indexData(), buffer.indexData() + buffer.indexCount());
}

std::vector<Quad> WidgetGlTest::quads(const zeph::Texture* texture)
{
    const std::vector<zeph::SpriteVertex> v = vertices(texture);
    EXPECT_EQ(v.size() % 4, 0u);
    // Two triangles per quad: 8 vertices make 2 quads and need 12 indices.
    EXPECT_EQ(indices(texture).size(), v.size() / 4 * 6);
    std::vector<Quad> out;
    // The bound leaves out an incomplete last group, so a wrong vertex count is reported above
    // without reading past the end.
    for (size_t i = 0; i + 3 < v.size(); i += 4) {
        const zeph::SpriteVertex& topLeft = v[i];
        const zeph::SpriteVertex& bottomLeft = v[i + 1];
        const zeph::SpriteVertex& topRight = v[i + 2];
        const zeph::SpriteVertex& bottomRight = v[i + 3];
        // Top-left, bottom-left, top-right, bottom-right, sharing edges and attributes.
        EXPECT_EQ(bottomLeft.position.x(), topLeft.position.x()) << "quad " << i / 4;
        EXPECT_EQ(topRight.position.y(), topLeft.position.y()) << "quad " << i / 4;
        EXPECT_EQ(bottomRight.position.x(), topRight.position.x()) << "quad " << i / 4;
        EXPECT_EQ(bottomRight.position.y(), bottomLeft.position.y()) << "quad " << i / 4;
        EXPECT_EQ(bottomLeft.texCoord, zeph::Vector2(topLeft.texCoord.x(), bottomRight.texCoord.y()));
        EXPECT_EQ(topRight.texCoord, zeph::Vector2(bottomRight.texCoord.x(), topLeft.texCoord.y()));
        for (const zeph::SpriteVertex* corner : {&bottomLeft, &topRight, &bottomRight}) {
            EXPECT_EQ(corner->color, topLeft.color);
            EXPECT_EQ(corner->position.z(), topLeft.position.z());
            EXPECT_EQ(corner->position.w(), 1.f);
        }
        out.push_back({topLeft.position.x(), bottomLeft.position.y(), topRight.position.x(),
                       topLeft.position.y(), topLeft.position.z(), topLeft.color,
                       zeph::Box2(topLeft.texCoord, bottomRight.texCoord)});
    }
    return out;
}
