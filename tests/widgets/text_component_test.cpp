#include <gtest/gtest.h>

#include "font.h"
#include "glyph_entry.h"
#include "text_component.h"
#include "widget_gl.h"
#include "zeph/ec/entity_manager.h"

namespace {

// "A": 8 x 10, offset (1, 2), advance 10, on a 64 x 32 picture; line height 20.
Json::Value description()
{
    Json::Value doc;
    doc["height"] = 20;
    doc["chars"].append(glyphEntry({'A', 0, 0, 8, 10, 1, 2, 10}));
    return doc;
}

class TextComponentTest : public WidgetGlTest {
protected:
    void SetUp() override
    {
        WidgetGlTest::SetUp();
        picture = texture(64, 32);
        font = std::make_unique<Font>(description(), picture);
        entities = std::make_unique<zeph::EntityManager>(logger, 16);
        texts = std::make_unique<TextComponentManager>();
    }
    void TearDown() override
    {
        texts.reset(); // component managers go before the entity manager
        entities.reset();
        WidgetGlTest::TearDown();
    }

    zeph::Logger logger{"test", nullptr, 0};
    zeph::Texture* picture = nullptr;
    std::unique_ptr<Font> font;
    std::unique_ptr<zeph::EntityManager> entities;
    std::unique_ptr<TextComponentManager> texts;
};

TEST_F(TextComponentTest, DrawsAtTheInterpolatedTranslationOnly)
{
    zeph::EntityRef e = entities->createEntity(entities->root(), "text");
    TextComponent* text = texts->addComponent(e);
    EXPECT_EQ(text->font(), nullptr);
    EXPECT_EQ(text->color(), zeph::Vector4(1, 1, 1, 1));
    text->setFont(font.get());
    text->setText("A");
    text->setColor(zeph::Vector4(1, 0, 0, 1));

    // Scaled and rotated, which the text ignores.
    auto placeAt = [&](float x, float y) {
        e.setTransform(zeph::Transform(Eigen::Translation3f(x, y, 0.5f)) *
                       Eigen::AngleAxisf(0.5f, zeph::Vector3::UnitZ()) * Eigen::Scaling(2.f, 3.f, 1.f));
        entities->updateWorldTransform();
    };
    placeAt(10, 20);
    placeAt(30, 40);

    // An entity with a text but no font, and one whose text was removed: neither draws.
    zeph::EntityRef bare = entities->createEntity(entities->root(), "bare");
    texts->addComponent(bare)->setText("A");
    zeph::EntityRef gone = entities->createEntity(entities->root(), "gone");
    texts->cloneComponent(e, gone);
    EXPECT_EQ(texts->get(gone)->text(), "A");
    EXPECT_EQ(texts->get(gone)->font(), font.get());
    texts->removeComponent(gone);

    renderer->clearBatches();
    texts->render(0.25f, renderer);
    const std::vector<Quad> q = quads(picture);
    ASSERT_EQ(q.size(), 1u);
    // Pen at (15, 25): a quarter of the way from the previous placement to the current one.
    EXPECT_FLOAT_EQ(q[0].left, 16);
    EXPECT_FLOAT_EQ(q[0].right, 24);
    EXPECT_FLOAT_EQ(q[0].bottom, 33);
    EXPECT_FLOAT_EQ(q[0].top, 43);
    EXPECT_FLOAT_EQ(q[0].z, 0.5f);
    EXPECT_EQ(q[0].color, zeph::Vector4(1, 0, 0, 1));
    EXPECT_EQ(texts->size(), 2u); // the removed one was purged

    // Destroying the entity removes its text.
    entities->destroyEntity(e);
    renderer->clearBatches();
    texts->render(1.f, renderer);
    EXPECT_TRUE(quads(picture).empty());
}

} // namespace
