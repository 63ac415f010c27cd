// What the screen shows of the boss's minions and of the heroes' statuses.
#include <string>

#include "zeph/core/assert.h"

#include "battle_layout.h"
#include "font.h"
#include "main_state.h"

using zeph::EntityRef;
using zeph::Transform;
using zeph::Vector3;
using zeph::Vector4;

namespace {

// Starts from identity, so a caller replacing an entity's transform with this drops its old scale
// too.
Transform translation(const Vector3& v)
{
    Transform t = Transform::Identity();
    t.translate(v);
    return t;
}

} // namespace

// Even places stand in the front row, odd ones in the back, and both share one count along x:
// place 3 is in the back row, three steps right of place 0. Feet are measured down from the top of
// the view, so the result is stale once the view height changes.
Vector3 MainState::_minionPlace(unsigned place) const
{
    const bool front = place % 2 == 0;
    const float feet = _viewHeight() - (front ? layout.minionFrontFeetBelowTop : layout.minionBackFeetBelowTop);
    return Vector3(layout.minionFirstRight + layout.minionStep * float(place), feet,
                   front ? layout.minionFrontZ : layout.minionBackZ);
}

void MainState::_placeMinionNumber(MinionView& view)
{
    const TextComponent* hp = _texts.get(view.hp);
    if (!hp) return;
    const Vector3 body = view.body.transform().translation();
    // The body is mirrored, so its translation is the picture's right edge and the centre lies
    // half a width to the left.
    const float centre = body.x() - layout.minionWidth / 2;
    view.hp.setTransform(translation(Vector3(centre - float(_font->textWidth(hp->text()) / 2),
                                             body.y() - layout.minionNumberDrop, layout.minionNumberZ)));
}

void MainState::_placeMinions()
{
    for (unsigned k = 0; k < _minionViews.size(); ++k) {
        Transform t = translation(_minionPlace(k));
        // Scaling after the translation mirrors the picture about its own origin and leaves its
        // place alone. It is needed each time, as the new transform replaces the old one whole.
        t.scale(Vector3(-1, 1, 1));
        _minionViews[k].body.setTransform(t);
        _placeMinionNumber(_minionViews[k]);
    }
}

void MainState::minionAdded(unsigned index, const Minion& minion)
{
    // A view's index is its minion's index, so a new minion may only go at the end.
    ZEPH_ASSERT(index == _minionViews.size());
    ZEPH_ASSERT(minion.kind < MinionKind::Count);
    MinionView view;
    view.body = createCharacter(&_minionSprites[minion.kind], _minionPlace(index), zeph::Vector2(-1, 1), "minion");
    // The zero position is provisional: _placeMinions below centres the number under its body.
    view.hp = createText(std::to_string(minion.hp), Vector3::Zero(), Vector4(1, 1, 1, 1));
    _minionViews.push_back(view);
    _placeMinions();
}

void MainState::minionHit(unsigned index, unsigned amount)
{
    ZEPH_ASSERT(index < _minionViews.size());
    // Over the minion where it stands now, like the heroes' numbers over their heads.
    const Vector3 body = _minionViews[index].body.transform().translation();
    _showHitNumber(amount, Vector3(body.x() - layout.minionWidth / 2 - layout.minionHitLeft,
                                   body.y() + layout.minionHeight - layout.minionHitBelowHead, layout.hitNumberZ));
}

void MainState::minionChanged(unsigned index, const Minion& minion)
{
    ZEPH_ASSERT(index < _minionViews.size());
    if (TextComponent* hp = _texts.get(_minionViews[index].hp)) hp->setText(std::to_string(minion.hp));
    // The number's width may have changed, as from 10 to 9, so it is centred again.
    _placeMinionNumber(_minionViews[index]);
    _react(_minionViews[index].body);
}

void MainState::minionRemoved(unsigned index)
{
    ZEPH_ASSERT(index < _minionViews.size());
    _entities.destroyEntity(_minionViews[index].body);
    _entities.destroyEntity(_minionViews[index].hp);
    // Later views move down one index at once: with 1 removed, the former 2 answers to 1 while its
    // body still stands at place 2.
    _minionViews.erase(_minionViews.begin() + index);
    // The others keep their places until the HUD is refreshed, after the whole action: each
    // hit of an area spell thus shows over the place where its minion stood when it began.
}

// The status picture is shown through its alpha alone, so setting a status twice changes nothing.
// Indices out of range are ignored.
void MainState::statusSet(unsigned hero, unsigned status)
{
    if (hero < _statusEntities.size() && status < Status::Count)
        if (zeph::SpriteComponent* s = _sprites.get(_statusEntities[hero][status])) s->setColor(Vector4(1, 1, 1, 1));
}

// Alpha 0 hides the picture but keeps its entity, ready for the next statusSet.
void MainState::statusCleared(unsigned hero, unsigned status)
{
    if (hero < _statusEntities.size() && status < Status::Count)
        if (zeph::SpriteComponent* s = _sprites.get(_statusEntities[hero][status])) s->setColor(Vector4(1, 1, 1, 0));
}
