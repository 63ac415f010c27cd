#pragma once
// A GL context with the game's renderer, textures of any size, and readers of what the
// widgets wrote into the renderer's sprite batches.
#include <deque>
#include <memory>
#include <vector>

#include "support/gl_context.h"
#include "zeph/core/math.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/render_gl2/sprite_vertex.h"
#include "zeph/render_gl2/texture.h"

// One quad as written: corners, z, colour and texture box.
struct Quad {
    float left, bottom, right, top, z;
    zeph::Vector4 color;
    zeph::Box2 tex;
};

class WidgetGlTest : public vorn_test::GlTest {
protected:
    WidgetGlTest();
    ~WidgetGlTest() override;
    void SetUp() override;
    void TearDown() override;

    // An uploaded texture of that size, owned by the fixture.
    zeph::Texture* texture(int width, int height);
    // The batch of the sprite program for `texture`.
    zeph::VertexBuffer& batch(const zeph::Texture* texture);
    std::vector<zeph::SpriteVertex> vertices(const zeph::Texture* texture);
    std::vector<GLuint> indices(const zeph::Texture* texture);
    // Vertices read four at a time; fails the test if a quad is not axis-aligned as written.
    std::vector<Quad> quads(const zeph::Texture* texture);

    zeph::Renderer* renderer = nullptr;

private:
    struct Engine;
    std::unique_ptr<Engine> _engine;
    std::deque<zeph::Texture> _textures;
};
