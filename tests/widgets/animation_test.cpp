/*
 * Drives entity animations through AnimationComponentManager with hand-picked time steps, so that
 * starts, ends and halfway states fall on known updates. Each test attaches a component to an
 * entity, hands it an animation with play, advances time with update, and then reads the
 * transform, the sprite or the order in which callbacks fired. Moves, sprite swaps and sequences
 * are covered first, then replacement, cloning and callbacks that change the entities while an
 * update is running.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation.h"
#include "animation_component.h"
#include "zeph/ec/entity_manager.h"
#include "zeph/ec/sprite_component.h"

namespace {

constexpr uint64_t kFrame = 16666666; // one tick of the battle loop
constexpr uint64_t kSecond = 1000000000;

// Owns the managers the tests need and the list of callback names. A test touches components only
// through anims and sprites, looking them up by entity each time instead of keeping pointers
// across updates.
class AnimationTest : public ::testing::Test {
protected:
    ~AnimationTest() override
    {
        // Component managers go before the entity manager.
        anims.reset();
        sprites.reset();
    }

    // The transform is set before the component is added, so an animation played afterwards finds
    // the entity already in place.
    zeph::EntityRef createAt(const zeph::Vector3& position)
    {
        zeph::EntityRef e = entities.createEntity(entities.root(), "e");
        e.setTransform(zeph::Transform(Eigen::Translation3f(position)));
        anims->addComponent(e);
        return e;
    }
    static zeph::Vector3 positionOf(const zeph::EntityRef& e) { return e.transform().translation(); }
    AnimationComponent* anim(const zeph::EntityRef& e) { return anims->get(e); }
    // Makes n separate updates of the same step, not one long one, which matters where a test
    // counts the update on which something ends.
    void updates(int n, uint64_t step = kFrame)
    {
        for (int i = 0; i < n; ++i) anims->update(step);
    }
    // The returned callback keeps its own copy of the name but points back to the fixture, so it
    // must not run after the fixture is gone. It ignores the entity it is given.
    Animation::Callback record(const std::string& what)
    {
        return [this, what](zeph::_Entity*) { events.push_back(what); };
    }

    // Declared ahead of entities, whose initializer uses it; members are built in declaration
    // order.
    zeph::Logger logger{"test", nullptr, 0};
    zeph::EntityManager entities{logger, 64};
    // The sprites' storage without their drawing pass, which needs a renderer.
    std::unique_ptr<zeph::DenseComponentManager<zeph::SpriteComponent>> sprites =
        std::make_unique<zeph::DenseComponentManager<zeph::SpriteComponent>>(64);
    std::unique_ptr<AnimationComponentManager> anims = std::make_unique<AnimationComponentManager>();
    std::vector<std::string> events;
};

TEST_F(AnimationTest, HalfSecondMoveFinishesOnThe31stUpdate)
{
    zeph::EntityRef e = createAt({0, 0, 0});
    auto move = std::make_unique<MoveAnim>(500000000, zeph::Vector3(0, 30, 0), true);
    move->onStart = record("start");
    move->onEnd = record("end");
    anim(e)->play(std::move(move));
    EXPECT_EQ(positionOf(e), zeph::Vector3(0, 0, 0)); // nothing happens before the first update

    updates(1);
    EXPECT_EQ(events, std::vector<std::string>{"start"});
    // The move is linear in time: one frame is about 1/30 of the half second, so y is about 1 out
    // of 30.
    const float f1 = float(kFrame) / float(500000000);
    EXPECT_FLOAT_EQ(positionOf(e).y(), 30.f * f1); // drawn one step after it was set

    updates(29);
    ASSERT_NE(anim(e)->animation(), nullptr); // 30 steps are 499 999 980 ns
    EXPECT_EQ(events.size(), 1u);
    EXPECT_LT(positionOf(e).y(), 30.f);

    updates(1);
    EXPECT_EQ(anim(e)->animation(), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
    // Exact equality, because 31 steps overshoot the duration: an unclamped fraction of about
    // 1.033 would put y near 31.
    EXPECT_EQ(positionOf(e), zeph::Vector3(0, 30, 0));
}

TEST_F(AnimationTest, MovesStartFromWhereTheEntityIsAtTheirStart)
{
    struct Case {
        bool relative;
        zeph::Vector3 expected;
    };
    // The relative move adds its vector to the position at the start, 7 + 30 = 37, while the
    // absolute one takes the vector as the destination whatever the start was.
    for (const Case& c : {Case{true, {5, 37, 1}}, Case{false, {0, 30, 0}}}) {
        zeph::EntityRef e = createAt({1, 2, 3});
        anim(e)->play(std::make_unique<MoveAnim>(kSecond, zeph::Vector3(0, 30, 0), c.relative));
        // Moved after the animation was set but before it started.
        e.setTransform(zeph::Transform(Eigen::Translation3f(5, 7, 1)));
        updates(1, kSecond / 2);
        // For the relative case this is (5, 22, 1), for the absolute one (2.5, 18.5, 0.5).
        const zeph::Vector3 halfway = (zeph::Vector3(5, 7, 1) + c.expected) / 2;
        EXPECT_TRUE(positionOf(e).isApprox(halfway)) << positionOf(e).transpose();
        updates(1, kSecond / 2);
        EXPECT_EQ(positionOf(e), c.expected) << "relative " << c.relative;
    }
}

TEST_F(AnimationTest, SwapBlinksAndEndsOnCountParity)
{
    zeph::Sprite oldSprite, newSprite;
    for (unsigned count : {9u, 8u}) {
        zeph::EntityRef e = createAt({0, 0, 0});
        sprites->addComponent(e)->setSprite(&oldSprite);
        // The time given is that of one step, not of the whole animation: nine steps of a tenth of
        // a second last 0.9 s.
        anim(e)->play(std::make_unique<SwapSpriteAnim>(kSecond / 10, &newSprite, count));
        std::vector<zeph::Sprite*> shown;
        // Two updates per half-period; the last one reaches the end.
        for (unsigned i = 0; i < 2 * count; ++i) {
            updates(1, kSecond / 20);
            shown.push_back(sprites->get(e)->sprite());
        }
        // Samples fall at 50, 100, 150 and 200 ms. The sprite flips at each multiple of 100 ms,
        // and a sample taken exactly on the flip already shows the new state.
        EXPECT_EQ(shown[0], &oldSprite);
        EXPECT_EQ(shown[1], &newSprite);
        EXPECT_EQ(shown[2], &newSprite);
        EXPECT_EQ(shown[3], &oldSprite);
        // The sprite flips once per step, the last flip coming at the very end, so nine flips
        // leave the new sprite and eight return to the old one.
        EXPECT_EQ(shown.back(), count % 2 ? &newSprite : &oldSprite) << count << " steps";
        EXPECT_EQ(anim(e)->animation(), nullptr);
    }
    SwapSpriteAnim proto(kSecond / 10, &newSprite, 9);
    const std::unique_ptr<Animation> copy = proto.clone();
    ASSERT_NE(dynamic_cast<SwapSpriteAnim*>(copy.get()), nullptr);
    EXPECT_EQ(copy->duration, proto.duration);
}

// Two one-second moves, by (10, 0, 0) and then by (0, 10, 0), each recording its end.
std::unique_ptr<Sequence> twoMoves(AnimationTest* test,
                                   const std::function<Animation::Callback(const std::string&)>& record)
{
    (void)test;
    // No duration is set on the sequence here; it is derived from the children, as the test that
    // calls prepare shows.
    auto seq = std::make_unique<Sequence>();
    auto first = std::make_unique<MoveAnim>(kSecond, zeph::Vector3(10, 0, 0), true);
    auto second = std::make_unique<MoveAnim>(kSecond, zeph::Vector3(0, 10, 0), true);
    first->onEnd = record("first end");
    second->onStart = record("second start");
    second->onEnd = record("second end");
    seq->onEnd = record("sequence end");
    seq->children.push_back(std::move(first));
    seq->children.push_back(std::move(second));
    return seq;
}

TEST_F(AnimationTest, SequenceRunsChildrenWithinOneUpdate)
{
    auto rec = [this](const std::string& w) { return record(w); };
    std::unique_ptr<Sequence> proto = twoMoves(this, rec);
    proto->prepare();
    EXPECT_EQ(proto->duration, 2 * kSecond);

    zeph::EntityRef e = createAt({0, 0, 0});
    anim(e)->play(proto->clone());
    // One step of 1.5 s crosses the boundary at 1 s: the first child ends at x = 10 and the second
    // receives the remaining half second, reaching y = 5.
    updates(1, kSecond + kSecond / 2);
    EXPECT_EQ(events, (std::vector<std::string>{"first end", "second start"}));
    EXPECT_TRUE(positionOf(e).isApprox(zeph::Vector3(10, 5, 0)));
    auto* running = static_cast<Sequence*>(anim(e)->animation());
    EXPECT_EQ(running->current, 1u);
    // The offset is the sequence time at which the current child began, here the full length of
    // the first.
    EXPECT_EQ(running->offset, kSecond);

    // Total time is now 2.5 s, beyond the 2 s length. The last child's end must be reported before
    // that of the sequence.
    updates(1, kSecond);
    EXPECT_EQ(events, (std::vector<std::string>{"first end", "second start", "second end",
                                                "sequence end"}));
    EXPECT_EQ(positionOf(e), zeph::Vector3(10, 10, 0));
    EXPECT_EQ(anim(e)->animation(), nullptr);
}

TEST_F(AnimationTest, PlayFinishesAHalfDoneSequence)
{
    auto rec = [this](const std::string& w) { return record(w); };
    zeph::EntityRef e = createAt({0, 0, 0});
    anim(e)->play(twoMoves(this, rec));
    updates(1, kSecond / 2);
    EXPECT_TRUE(events.empty());

    // Replacing an animation first runs it to its end: the rest of the first move and the whole
    // second one are applied at once, with their callbacks, before the new move takes over.
    anim(e)->play(std::make_unique<MoveAnim>(kSecond, zeph::Vector3(1, 1, 1), true));
    EXPECT_EQ(events, (std::vector<std::string>{"first end", "second start", "second end",
                                                "sequence end"}));
    EXPECT_EQ(positionOf(e), zeph::Vector3(10, 10, 0));
    EXPECT_EQ(anim(e)->time(), 0u);
    updates(1, kSecond);
    EXPECT_EQ(positionOf(e), zeph::Vector3(11, 11, 1)); // the new move started from there

    // Replacing one that never started still gives its end state and callbacks.
    events.clear();
    // Cleared first because the list already ends in "sequence end", which would satisfy the check
    // below by itself. From (11, 11, 1) the two moves add (10, 10, 0).
    anim(e)->play(twoMoves(this, rec));
    anim(e)->play(nullptr);
    EXPECT_EQ(events.back(), "sequence end");
    EXPECT_EQ(positionOf(e), zeph::Vector3(21, 21, 1));
}

TEST_F(AnimationTest, CloningCopiesTheAnimationOrItsAbsence)
{
    zeph::EntityRef idle = createAt({0, 0, 0});
    zeph::EntityRef idleCopy = entities.createEntity(entities.root(), "copy");
    // The target was created without a component, so clone has to add one even when there is no
    // animation to copy.
    anim(idle)->clone(idleCopy);
    ASSERT_NE(anim(idleCopy), nullptr);
    EXPECT_EQ(anim(idleCopy)->animation(), nullptr);

    zeph::EntityRef busy = createAt({0, 0, 0});
    anim(busy)->play(std::make_unique<MoveAnim>(kSecond, zeph::Vector3(0, 10, 0), true));
    updates(1, kSecond / 4);
    zeph::EntityRef busyCopy = entities.createEntity(entities.root(), "copy");
    anim(busy)->clone(busyCopy);
    ASSERT_NE(anim(busyCopy)->animation(), nullptr);
    // Each component needs its own animation object, since the progress of one must not affect the
    // other.
    EXPECT_NE(anim(busyCopy)->animation(), anim(busy)->animation());
    EXPECT_EQ(anim(busyCopy)->time(), anim(busy)->time());

    entities.destroyEntity(busy); // the copy is independent of the original
    updates(1, kSecond / 4);
    // With the quarter second already run before cloning, the steps add up to exactly one second:
    // 0.25 + 0.25 + 0.5.
    updates(1, kSecond / 2);
    EXPECT_EQ(positionOf(busyCopy), zeph::Vector3(0, 10, 0)); // it kept the start captured by the original
}

TEST_F(AnimationTest, EndCallbackMayDestroyItsEntity)
{
    zeph::EntityRef e = createAt({0, 0, 0});
    zeph::EntityRef other = createAt({0, 0, 0});
    auto move = std::make_unique<MoveAnim>(kFrame, zeph::Vector3(0, 30, 0), true);
    move->onEnd = [this](zeph::_Entity* entity) { entities.destroyEntity(zeph::EntityRef(entity)); };
    anim(e)->play(std::move(move));
    // Lasts one frame longer, to show that destroying the first entity in the middle of an update
    // does not stop the others from advancing.
    anim(other)->play(std::make_unique<MoveAnim>(2 * kFrame, zeph::Vector3(0, 30, 0), true));

    updates(1); // starts and finishes in the same update
    EXPECT_FALSE(e.isValid());
    EXPECT_EQ(anims->size(), 2u); // dead, kept until the next purge
    updates(1);
    EXPECT_EQ(anims->size(), 1u);
    EXPECT_EQ(positionOf(other), zeph::Vector3(0, 30, 0));
}

TEST_F(AnimationTest, EndCallbackMayPlayTheNextAnimation)
{
    zeph::EntityRef e = createAt({0, 0, 0});
    auto first = std::make_unique<MoveAnim>(kFrame, zeph::Vector3(0, 10, 0), true);
    first->onEnd = [this](zeph::_Entity* entity) {
        // The component is looked up from the entity passed in. This play happens while the old
        // animation is still being ended, so the cleanup that follows must not discard the new
        // one.
        anims->get(zeph::EntityRef(entity))->play(std::make_unique<MoveAnim>(kFrame, zeph::Vector3(10, 0, 0), true));
        // Adding components from a callback must not upset the walk in progress.
        for (int i = 0; i < 32; ++i) createAt({0, 0, 0});
    };
    anim(e)->play(std::move(first));
    updates(1);
    ASSERT_NE(anim(e)->animation(), nullptr);
    updates(1);
    // The second move is relative and starts where the first ended, at (0, 10, 0), so both
    // displacements add up.
    EXPECT_EQ(positionOf(e), zeph::Vector3(10, 10, 0));
    EXPECT_EQ(anim(e)->animation(), nullptr);
}

} // namespace
