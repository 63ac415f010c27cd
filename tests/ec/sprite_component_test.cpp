/*
 * Checks the vertices, indices and, in one test, the pixels that the sprite pass produces. A test
 * makes textures and sheets, hangs components on entities with spriteAt(), then calls
 * updateWorldTransform() and render(interp) in that order. The quads land in a batch per texture,
 * which vertices() and indices() copy back for comparison. Tests that render more than once clear
 * the batches before the next pass, so that a batch holds the quads of one pass. Expected quads
 * are either written out as numbers or, in the last test, computed by referenceQuad().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "support/gl_context.h"
#include "zeph/core/assert.h"
#include "zeph/ec/entity_manager.h"
#include "zeph/ec/sprite_component.h"
#include "zeph/render_gl2/gl_error.h"
#include "zeph/render_gl2/orthographic_camera.h"
#include "zeph/render_gl2/render_module.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/utils/image.h"

using namespace zeph;
using vorn_test::GlTest;
using vorn_test::Rgba;

namespace {

Transform translation(float x, float y, float z = 0)
{
    // Eigen leaves a default-constructed transform uninitialised, so it must start from Identity()
    // before translate() multiplies onto it.
    Transform t = Transform::Identity();
    t.translate(Vector3(x, y, z));
    return t;
}

// An expected corner in the x-y plane; expectQuad() takes the z shared by all four corners
// separately.
struct Corner {
    Vector2 position;
    Vector2 texCoord;
};

} // namespace

// A renderer on a 64 x 64 context, an entity world and its sprite manager.
class SpriteComponents : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // A failed ASSERT inside GlTest::SetUp() only returns from that function, so it has to be
        // asked for here before anything uses the context.
        if (HasFatalFailure()) return;
        sys = std::make_unique<SysModule>(&dispatcher, Trace);
        module = std::make_unique<RenderModule>(sys.get(), &dispatcher, Trace);
        ASSERT_TRUE(module->initialize());
        renderer = module->createRenderer();
        entities = std::make_unique<EntityManager>(Logger("ec", &dispatcher, Trace), 1024);
        sprites = std::make_unique<SpriteComponentManager>(renderer, 1024);
        renderer->clearBatches();
    }
    // Runs even when SetUp() stopped early, in which case some of these pointers are still null
    // and reset() does nothing. The textures go while the module and sys still exist, and
    // GlTest::TearDown() comes last, as its SetUp() came first.
    void TearDown() override
    {
        sprites.reset(); // component managers before the entity manager
        entities.reset();
        textures.clear();
        module.reset();
        sys.reset();
        GlTest::TearDown();
    }

    // A w x h texture whose rows are `top` above row `split` and `bottom` from it on.
    Texture* texture(int w, int h, Rgba top = {255, 255, 255, 255}, Rgba bottom = {255, 255, 255, 255},
                     int split = 0)
    {
        std::vector<uint8_t> rgba;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Rows count from the top of the picture. With split 8 and h 16, rows 0 to 7 take
                // top and 8 to 15 take bottom; with the default split of 0 all rows take bottom.
                const Rgba& c = y < split ? top : bottom;
                rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
            }
        textures.emplace_back();
        Texture& t = textures.back();
        // EXPECT rather than ASSERT, since ASSERT macros need a function that returns void.
        EXPECT_TRUE(t.upload(Image(w, h, FormatRGBA, rgba.data())));
        t.setFlags(Texture::ClampS | Texture::ClampT);
        return &t;
    }
    // Sets the entity's own transform, which reaches the world transforms that render() uses only
    // through updateWorldTransform(). The sprite may be null; otherwise it is held by pointer and
    // must still be alive when render() runs.
    SpriteComponent* spriteAt(const Transform& transform, Sprite* sprite)
    {
        EntityRef e = entities->createEntity(entities->root(), "sprite");
        e.setTransform(transform);
        SpriteComponent* comp = sprites->addComponent(e);
        comp->setSprite(sprite);
        return comp;
    }
    // Looks the batch up by program, texture and vertex format. All three have to match what the
    // pass itself uses, or the tests would read a different batch.
    VertexBuffer& batch(const Texture* t)
    {
        return renderer->batchBuffer(renderer->spriteShader().program, t, &renderer->spriteFormat());
    }
    std::vector<SpriteVertex> vertices(const Texture* t)
    {
        VertexBuffer& b = batch(t);
        std::vector<SpriteVertex> v(b.vertexCount());
        // A copy, so the result stays usable after clearBatches() and another pass. The cast to
        // void* marks the raw copy into a type with constructors as intended.
        std::memcpy(static_cast<void*>(v.data()), b.vertexData(), v.size() * sizeof(SpriteVertex));
        return v;
    }
    std::vector<GLuint> indices(const Texture* t)
    {
        VertexBuffer& b = batch(t);
        return std::vector<GLuint>(b.indexData(), b.indexData() + b.indexCount());
    }
    // Expects one quad in the batch, its corners top-left, bottom-left, top-right, bottom-right.
    void expectQuad(const Texture* t, const std::vector<Corner>& corners, float z = 0.f)
    {
        const std::vector<SpriteVertex> v = vertices(t);
        // Guards the indexing below. It leaves only this helper, so the calling test carries on
        // after a failure.
        ASSERT_EQ(v.size(), 4u);
        // Two triangles sharing the diagonal from bottom-left to top-right, both counter-clockwise
        // with y up.
        EXPECT_EQ(indices(t), (std::vector<GLuint>{0, 1, 2, 2, 1, 3}));
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_TRUE(v[i].position.isApprox(Vector4(corners[i].position.x(), corners[i].position.y(), z, 1.f)))
                << "corner " << i << ": " << v[i].position.transpose();
            // isApprox() is relative to the smaller of the two lengths, so an expected (0, 0) is
            // matched by exact zeros only.
            EXPECT_TRUE(v[i].texCoord.isApprox(corners[i].texCoord))
                << "corner " << i << ": " << v[i].texCoord.transpose();
        }
    }

    LogDispatcher dispatcher;
    std::unique_ptr<SysModule> sys;
    std::unique_ptr<RenderModule> module;
    Renderer* renderer = nullptr;
    // A deque, because emplace_back() leaves pointers to its earlier elements valid: tests hold
    // several results of texture() at once.
    std::deque<Texture> textures;
    std::unique_ptr<EntityManager> entities;
    std::unique_ptr<SpriteComponentManager> sprites;
};

TEST_F(SpriteComponents, TileSizeIsTruncatedToWholeTexels)
{
    struct Case {
        int w, h;
        unsigned across, down;
        Box2 region;
        Vector2 size;
    };
    const Box2 whole(Vector2(0, 0), Vector2(1, 1));
    // Tile size is texture size times region size over the tile count, cut to whole texels. In the
    // last case half of 64 over 2 gives 16, and half of 32 over 4 gives 4.
    const std::vector<Case> cases = {
        {48, 16, 3, 1, whole, {16, 16}},
        {50, 16, 3, 1, whole, {16, 16}}, // 16.67 across
        {64, 32, 2, 4, Box2(Vector2(0, 0.5f), Vector2(0.5f, 1)), {16, 4}},
    };
    for (const Case& c : cases) {
        Sprite sheet(texture(c.w, c.h), c.across, c.down, c.region);
        EXPECT_EQ(sheet.tileSize(), c.size) << c.w << " x " << c.h;
    }
}

TEST_F(SpriteComponents, AQuadCoversTheTileWithItsTextureBox)
{
    Texture* t = texture(48, 48);
    Sprite sheet(t, 3, 3); // 16 x 16 tiles
    SpriteComponent* comp = spriteAt(Transform::Identity(), &sheet);
    // Tile 4 of a 3 x 3 sheet is column 4 % 3 = 1 and row 4 / 3 = 1, so its box runs from 1/3 to
    // 2/3 both ways.
    comp->setTileIndex(4);
    comp->setColor(Vector4(0.5f, 0.25f, 1.f, 0.75f));
    entities->updateWorldTransform();
    sprites->render(1.f);

    const float a = 1.f / 3, b = 2.f / 3;
    // The upper corners, at y 16, take the smaller v, because v grows downwards in the picture
    // while y grows upwards.
    expectQuad(t, {{{0, 16}, {a, a}}, {{0, 0}, {a, b}}, {{16, 16}, {b, a}}, {{16, 0}, {b, b}}});
    for (const SpriteVertex& v : vertices(t)) EXPECT_EQ(v.color, Vector4(0.5f, 0.25f, 1.f, 0.75f));
}

TEST_F(SpriteComponents, AnchorAndViewPlaceAndCutTheQuad)
{
    Texture* t = texture(16, 16);
    Sprite sheet(t, 1, 1);
    SpriteComponent* comp = spriteAt(translation(100, 50, 2), &sheet);
    entities->updateWorldTransform();

    // The anchor is a fraction of the tile that is put on the entity's position: 100 - 0.5 * 16 =
    // 92 to 108 across, 50 - 8 = 42 to 58 up.
    comp->setAnchor(Vector2(0.5f, 0.5f));
    sprites->render(1.f);
    expectQuad(t, {{{92, 58}, {0, 0}}, {{92, 42}, {0, 1}}, {{108, 58}, {1, 0}}, {{108, 42}, {1, 1}}}, 2.f);

    renderer->clearBatches();
    comp->setAnchor(Vector2(0, 0));
    // The view cuts position and texture alike: a quarter of 16 is 4 units, from 100 to 104, and u
    // stops at 0.25. The world transforms need no new update for this.
    comp->setView(Box2(Vector2(0, 0), Vector2(0.25f, 1)));
    sprites->render(1.f);
    expectQuad(t, {{{100, 66}, {0, 0}}, {{100, 50}, {0, 1}}, {{104, 66}, {0.25f, 0}}, {{104, 50}, {0.25f, 1}}},
               2.f);

    // The lower half of the tile: y up in the tile, v down in the texture.
    renderer->clearBatches();
    comp->setView(Box2(Vector2(0, 0), Vector2(1, 0.5f)));
    sprites->render(1.f);
    expectQuad(t, {{{100, 58}, {0, 0.5f}}, {{100, 50}, {0, 1}}, {{116, 58}, {1, 0.5f}}, {{116, 50}, {1, 1}}},
               2.f);
}

TEST_F(SpriteComponents, PlacementBlendsThePreviousAndCurrentWorldTransform)
{
    Texture* t = texture(16, 16);
    Sprite sheet(t, 1, 1);
    Transform scaled = translation(10, 0);
    scaled.scale(Vector3(2, 2, 1));
    EntityRef entity = spriteAt(scaled, &sheet)->entity();
    entities->updateWorldTransform();
    Transform moved = translation(30, 40);
    moved.scale(Vector3(2, 2, 1));
    entity.setTransform(moved);
    // The second update makes the first placement the previous transform. At 0.25 the blend is
    // then 10 + 0.25 * 20 = 15 across and 0.25 * 40 = 10 up; the scale of 2 in both turns the
    // 16-unit tile into 32.
    entities->updateWorldTransform();

    struct Case {
        float interp;
        float x, y;
    };
    for (const Case& c : {Case{0.f, 10, 0}, Case{1.f, 30, 40}, Case{0.25f, 15, 10}}) {
        renderer->clearBatches();
        sprites->render(c.interp);
        expectQuad(t, {{{c.x, c.y + 32}, {0, 0}}, {{c.x, c.y}, {0, 1}}, {{c.x + 32, c.y + 32}, {1, 0}},
                       {{c.x + 32, c.y}, {1, 1}}});
    }
}

TEST_F(SpriteComponents, AStillEntityIsDrawnExactlyWhereItIsAtEveryInterpolation)
{
    // Places where (1 - t) * x + t * x does not round back to x for some t.
    Texture* t = texture(16, 16);
    Sprite sheet(t, 1, 1);
    EntityRef entity = spriteAt(translation(0, 0), &sheet)->entity();
    for (const auto& [x, y] : {std::pair{410.f, 7.3f}, {123.456f, -0.1f}, {1e6f + 0.5f, 359.9f}}) {
        renderer->clearBatches();
        entity.setTransform(translation(x, y));
        entities->updateWorldTransform();
        entities->updateWorldTransform(); // the previous transform now equals the current one
        // At 0 the weights are exactly 1 and 0, so nothing is rounded and this quad can serve as
        // the reference.
        sprites->render(0.f);
        const std::vector<SpriteVertex> still = vertices(t);
        ASSERT_EQ(still.size(), 4u);
        // Takes 73 weights from 0.01 to just under 1.
        for (float interp = 0.01f; interp < 1.f; interp += 0.0137f) {
            renderer->clearBatches();
            sprites->render(interp);
            const std::vector<SpriteVertex> blended = vertices(t);
            ASSERT_EQ(blended.size(), 4u);
            // Compares bytes, since isApprox() would let through the last-bit differences this
            // test is looking for.
            EXPECT_EQ(std::memcmp(blended.data(), still.data(), 4 * sizeof(SpriteVertex)), 0)
                << x << ", " << y << " at " << interp << ": " << blended[0].position.transpose();
        }
    }
}

TEST_F(SpriteComponents, EachTextureGetsOneBatch)
{
    Texture* first = texture(16, 16);
    Texture* second = texture(8, 8);
    Sprite a(first, 1, 1), b(first, 2, 2), c(second, 1, 1);
    spriteAt(translation(0, 0), &a);
    spriteAt(translation(20, 0), &b);
    spriteAt(translation(40, 0), &c);
    entities->updateWorldTransform();
    // Drawn at 0 after a single update, so the position checked at the end holds only if a new
    // entity's previous transform already equals its current one.
    sprites->render(0.f);

    EXPECT_EQ(vertices(first).size(), 8u);
    // Both sheets use the first texture and so share its batch. The second quad repeats the index
    // pattern with 4 added, for the vertices already there.
    EXPECT_EQ(indices(first), (std::vector<GLuint>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    EXPECT_EQ(vertices(second).size(), 4u);
    EXPECT_EQ(indices(second).size(), 6u);
    // Storage order: the 2 x 2 sheet's 8 x 8 tile comes second.
    EXPECT_TRUE(vertices(first)[4].position.isApprox(Vector4(20, 8, 0, 1)));
}

TEST_F(SpriteComponents, ComponentsWithoutASheetOrTextureDrawNothing)
{
    Sprite noTexture(nullptr, 1, 1);
    spriteAt(Transform::Identity(), nullptr);
    spriteAt(Transform::Identity(), &noTexture);
    const size_t batchesBefore = renderer->batchCount();
    entities->updateWorldTransform();
    sprites->render(1.f);
    EXPECT_EQ(renderer->batchCount(), batchesBefore);
    // The components are still stored; they are passed over when drawing.
    EXPECT_EQ(sprites->nComponents(), 2u);
}

TEST_F(SpriteComponents, CloningCopiesEverythingShown)
{
    Texture* t = texture(32, 16);
    Sprite sheet(t, 2, 1);
    SpriteComponent* comp = spriteAt(translation(1, 2), &sheet);
    comp->setTileIndex(1);
    comp->setAnchor(Vector2(0.5f, 1));
    comp->setColor(Vector4(1, 0, 0, 1));
    comp->setView(Box2(Vector2(0, 0), Vector2(0.5f, 0.5f)));
    EntityRef other = entities->createEntity(entities->root(), "other");
    comp->clone(other);

    SpriteComponent* copy = sprites->get(other);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, comp);
    EXPECT_EQ(copy->_entity(), other._get());
    // The sheet itself is shared: the clone points to the same Sprite.
    EXPECT_EQ(copy->sprite(), &sheet);
    EXPECT_EQ(copy->tileIndex(), 1u);
    EXPECT_EQ(copy->anchor(), Vector2(0.5f, 1));
    EXPECT_EQ(copy->color(), Vector4(1, 0, 0, 1));
    EXPECT_TRUE(copy->view().isApprox(Box2(Vector2(0, 0), Vector2(0.5f, 0.5f))));
}

TEST_F(SpriteComponents, DestroyingTheEntityRemovesItsSprite)
{
    Texture* t = texture(16, 16);
    Sprite sheet(t, 1, 1);
    // Entity references are kept instead of component pointers, because removing a component moves
    // another one in storage.
    EntityRef gone = spriteAt(translation(0, 0), &sheet)->entity();
    EntityRef keep = spriteAt(translation(20, 0), &sheet)->entity();
    entities->destroyEntity(gone); // the last component moves into index 0
    EXPECT_EQ(sprites->nComponents(), 1u);
    EXPECT_EQ(sprites->get(keep), sprites->componentAt(0));
    // The entity's own pointer to its component has to follow the move too, as well as the
    // manager's lookup.
    EXPECT_EQ(keep._get()->sprite, sprites->componentAt(0));
    entities->updateWorldTransform();
    sprites->render(1.f);
    EXPECT_EQ(vertices(t).size(), 4u);
    // Vertex 1 is the bottom-left corner, which with the default anchor lies on the entity's
    // position; x 20 shows that the remaining quad belongs to keep.
    EXPECT_TRUE(vertices(t)[1].position.isApprox(Vector4(20, 0, 0, 1)));
}

// The whole frame: the top rows of the picture land at the top of the quad.
TEST_F(SpriteComponents, DrawnSpritesShowThePictureUpright)
{
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255};
    Texture* t = texture(16, 16, red, green, 8);
    Sprite sheet(t, 1, 1);
    spriteAt(translation(8, 8), &sheet);
    OrthographicCamera camera;
    // 64 x 64 units on the 64 x 64 context, so one unit is one pixel.
    camera.setViewBox(Box3(Vector3(0, 0, -1), Vector3(64, 64, 1)));

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer->clearBatches();
    entities->updateWorldTransform();
    sprites->render(1.f);
    // render() has only filled the batches. The program and its camera transform must be set
    // before renderBatches() draws them.
    renderer->useSpriteProgram(camera.transform());
    renderer->renderBatches();
    ZEPH_GL_CHECK();

    // The quad covers 8 to 24 both ways, with the red rows in its upper half from y 16. So (12,
    // 20) is red, (12, 10) is green and (30, 30) lies outside.
    EXPECT_EQ(vorn_test::readPixel(12, 20), red);
    EXPECT_EQ(vorn_test::readPixel(12, 10), green);
    EXPECT_NE(vorn_test::readPixel(30, 30), red);
    EXPECT_NE(vorn_test::readPixel(30, 30), green);
}

namespace {

// The quad of one component worked out from scratch, step by step: what the pass must write.
std::vector<SpriteVertex> referenceQuad(const SpriteComponent& comp, float interp)
{
    const _Entity* entity = comp._entity();
    // Needs a component with a sheet; a null sprite is not handled here.
    const Sprite* sprite = comp.sprite();
    const Box2 tc = sprite->tileBox(comp.tileIndex());
    const Vector2 size = sprite->tileSize();
    // For an entity that stands still this blend can round away from its exact place, which the
    // pass must not do, so the reference suits moving entities only.
    const Matrix4 m =
        (1.f - interp) * entity->prevWorldTransform.matrix() + interp * entity->worldTransform.matrix();
    // w is 0 so that adding the offset leaves the corner's w at 1.
    const Vector4 offset(-comp.anchor().x() * size.x(), -comp.anchor().y() * size.y(), 0.f, 0.f);
    const Box2& view = comp.view();
    const Vector2 corners[4] = {{view.min().x(), view.max().y()},
                                {view.min().x(), view.min().y()},
                                {view.max().x(), view.max().y()},
                                {view.max().x(), view.min().y()}};
    const Vector2 tcSize = tc.max() - tc.min();
    std::vector<SpriteVertex> out;
    for (const Vector2& c : corners) {
        // The result is compared bit for bit, so regrouping these float operations could change a
        // last bit and fail the test.
        const Vector4 local = Vector4(c.x() * size.x(), c.y() * size.y(), 0.f, 1.f) + offset;
        // 1 - y turns the tile's upward y into the texture's downward v. With a view from y 0.2 to
        // 1 and a box from v 0 to 0.5, the top corner gets v 0 and the bottom one 0.8 * 0.5 = 0.4.
        const Vector2 uv(tc.min().x() + c.x() * tcSize.x(), tc.min().y() + (1.f - c.y()) * tcSize.y());
        out.emplace_back(m * local, comp.color(), uv);
    }
    return out;
}

} // namespace

// Moving, turned and scaled sprites over several sheets: every vertex is bit for bit the one
// worked out from scratch, frame after frame, as the settings, the sheet and its texture change.
TEST_F(SpriteComponents, ThePassWritesExactlyTheQuadWorkedOutFromScratch)
{
    Texture* a = texture(48, 32);
    Texture* b = texture(20, 30);
    // A deque again: components keep pointers into it while more sheets are added.
    std::deque<Sprite> sheets;
    sheets.emplace_back(a, 3, 2);
    sheets.emplace_back(b, 1, 1, Box2(Vector2(0.25f, 0.f), Vector2(0.75f, 0.5f)));
    sheets.emplace_back(a, 4, 4, Box2(Vector2(0.5f, 0.5f), Vector2(1.f, 1.f)));
    std::vector<SpriteComponent*> comps;
    for (unsigned i = 0; i < 12; ++i) {
        Transform t = translation(3.5f * float(i), -2.25f * float(i), 0.1f * float(i % 3));
        t.rotate(Eigen::AngleAxisf(0.3f * float(i), Vector3::UnitZ()));
        t.scale(Vector3(1.f + 0.5f * float(i % 2), 0.75f, 1.f));
        SpriteComponent* c = spriteAt(t, &sheets[i % 3]);
        // Runs past the number of tiles on purpose, so wrapping is covered: the 3 x 2 sheet has 6
        // tiles, and index 9 on it means tile 3.
        c->setTileIndex(i);
        c->setAnchor(Vector2(0.1f * float(i % 4), 0.3f * float(i % 2)));
        c->setColor(Vector4(1.f, 0.1f * float(i), 0.5f, 1.f));
        if (i % 4 == 3) c->setView(Box2(Vector2(0.f, 0.2f), Vector2(0.6f, 1.f)));
        comps.push_back(c);
    }
    entities->updateWorldTransform();
    for (unsigned i = 0; i < comps.size(); ++i) {
        // All twelve entities get a different second transform, so previous and current differ as
        // referenceQuad() needs. The scale is left out, so the blend also mixes two different
        // scales.
        Transform t = translation(3.5f * float(i) + 7.f, -2.25f * float(i) + 1.f);
        t.rotate(Eigen::AngleAxisf(0.3f * float(i) + 0.2f, Vector3::UnitZ()));
        comps[i]->entity().setTransform(t);
    }
    entities->updateWorldTransform();

    auto expectReference = [&](float interp, const char* what) {
        renderer->clearBatches();
        sprites->render(interp);
        std::map<const Texture*, std::vector<SpriteVertex>> expected;
        // Walks the manager in storage order, the order in which quads follow one another within a
        // batch.
        for (SpriteComponent& c : *sprites) {
            const std::vector<SpriteVertex> q = referenceQuad(c, interp);
            // The texture is asked for anew each time, because some of the changes below move a
            // component's quad to another texture's batch.
            std::vector<SpriteVertex>& v = expected[c.sprite()->texture()];
            v.insert(v.end(), q.begin(), q.end());
        }
        for (const auto& [t, want] : expected) {
            const std::vector<SpriteVertex> got = vertices(t);
            // Leaves only the lambda, so later calls to it still run.
            ASSERT_EQ(got.size(), want.size()) << what;
            for (size_t k = 0; k < got.size(); ++k)
                EXPECT_EQ(std::memcmp(&got[k], &want[k], sizeof(SpriteVertex)), 0)
                    << what << ", vertex " << k << ": " << got[k].position.transpose() << " / "
                    << want[k].position.transpose() << ", " << got[k].texCoord.transpose() << " / "
                    << want[k].texCoord.transpose();
            const GLuint pattern[6] = {0, 1, 2, 2, 1, 3};
            const std::vector<GLuint> idx = indices(t);
            ASSERT_EQ(idx.size(), got.size() / 4 * 6) << what;
            // Index 7, for example, belongs to quad 7 / 6 = 1: base 4 plus pattern[1] = 1 gives 5.
            for (size_t k = 0; k < idx.size(); ++k) EXPECT_EQ(idx[k], GLuint(k / 6 * 4) + pattern[k % 6]) << what;
        }
    };
    for (float interp : {0.f, 0.3f, 1.f}) expectReference(interp, "first frames");

    // The changes add up, each applied on top of those before it. Destroying a component comes
    // last, because it can move another one and leave pointers in comps stale.
    struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"tile", [&] { comps[0]->setTileIndex(4); }},
        {"anchor", [&] { comps[1]->setAnchor(Vector2(1.f, 1.f)); }},
        {"view", [&] { comps[2]->setView(Box2(Vector2(0.5f, 0.f), Vector2(1.f, 0.5f))); }},
        {"colour", [&] { comps[3]->setColor(Vector4(0.f, 0.f, 1.f, 0.5f)); }},
        {"another sheet", [&] { comps[4]->setSprite(&sheets[1]); }},
        {"the sheet replaced where it stands", [&] { sheets[0] = Sprite(b, 2, 3); }},
        {"its texture uploaded at another size",
         [&] {
             // b was 20 x 30, so a tile of sheets[1], half the texture each way, grows from 10 x
             // 15 to 20 x 30. The sheets are not rebuilt, so a size remembered from before the
             // upload would show up here.
             const std::vector<uint8_t> white(40 * 60 * 4, 255);
             EXPECT_TRUE(b->upload(Image(40, 60, FormatRGBA, white.data())));
         }},
        {"a component removed", [&] { comps[5]->destroy(); }},
    };
    for (const Change& c : changes) {
        c.apply();
        // No transform update in between, so the entities stay in mid-movement and only the change
        // just applied can alter the quads.
        expectReference(0.6f, c.what);
    }
}
