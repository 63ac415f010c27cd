// The turn step, the boss's command menus, the message queue and what the battle shows.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "zeph/core/assert.h"

#include "battle_layout.h"
#include "font.h"
#include "game.h"
#include "main_state.h"
#include "screen_state.h"
#include "sound_player.h"

using zeph::EntityRef;
using zeph::Vector3;
using zeph::Vector4;

// Runs one step of the battle, but only in TurnsRunning with no message waiting and _partyCardNs
// run out. A battle that ends here goes to BattleEnding, which _finishEnding first looks at on the
// next call.
void MainState::turnTick()
{
    if (_state == BattleEnding) _finishEnding();
    if (_state != TurnsRunning || !_messages.empty() || _partyCardNs > 0) return;
    _game->log().warning("Turn");
    // The end is checked before the next tick, so a battle decided by the last action gives nobody
    // another turn.
    if (_battle->checkEnd()) {
        _state = BattleEnding;
        updateHud();
        return;
    }
    // A true result hands control to the boss's menus: entry states are refreshed before the root
    // menu goes on the stack, and this method stays idle until the state is TurnsRunning again, as
    // confirmCommand sets it.
    if (_battle->tick()) {
        _state = AwaitingCommand;
        updateMenuStates();
        _menuStack.push_back(_rootMenu.get());
    }
    updateHud();
}

// Called from turnTick during BattleEnding, it waits until the message queue is empty and the fall
// has been held. Moving to BattleOver then keeps the credits from being queued twice.
void MainState::_finishEnding()
{
    if (!_messages.empty() || _fallHoldNs > 0) return;
    _state = BattleOver;
    _queueCredits();
}

// Does nothing unless showCredits has asked; the flag is cleared so that one request queues the
// splash screen once.
void MainState::_queueCredits()
{
    if (!_creditsPending) return;
    _creditsPending = false;
    _game->setNextState(_game->splashState());
    _game->splashState()->setImage("credits.png");
}

void MainState::openSubmenu(Menu* sub, Menu* parent, unsigned row)
{
    // The sub-menu's top is level with the parent's row that opened it.
    const zeph::Vector3& p = parent->frame().position;
    float x = p.x() + float(parent->width());
    // y grows upwards. With a parent at y 20 and 100 high, lines of 16, row 2 and a sub-menu 60
    // high, y is 120 - (32 + 60) = 28, which puts the sub-menu's top at 88, two lines below 120.
    // Both heights come from the frames, so the menus must be laid out first.
    float y = p.y() + float(parent->height()) - float(_font->_lineHeight * row + sub->height());
    if (y < 0) y = 0;
    sub->frame().position.x() = x;
    sub->frame().position.y() = y;
    _menuStack.push_back(sub);
}

// Turns the selections on the menu stack into a boss command: the first menu picks the kind, the
// second a row or target, and a third, for targeted curses, the hero. Afterwards the stack is
// emptied and the turns resume.
void MainState::confirmCommand()
{
    ZEPH_ASSERT(!_menuStack.empty());
    const unsigned top = _menuStack.back()->selected();
    const unsigned root = _menuStack.front()->selected();
    // Worked out for every command, but used just by Attack and targeted curses, where the top
    // menu lists targets.
    const unsigned hero = heroOfTargetRow(top);

    switch (root) {
    case 0: // Attack
        ZEPH_ASSERT(_menuStack.size() == 2);
        _battle->bossCommand(Curse::Punch, hero);
        break;
    case 1: { // Switch
        ZEPH_ASSERT(_menuStack.size() == 2);
        const unsigned element = _menuStack[1]->selected();
        if (element < Element::Count) _battle->bossCommand(Curse::Switch, element);
        break;
    }
    case 2: { // Curse
        ZEPH_ASSERT(_menuStack.size() >= 2);
        const unsigned row = _menuStack[1]->selected();
        if (row >= _curseRows.size()) break;
        const CurseRow& c = _curseRows[row];
        if (c.targeted) {
            ZEPH_ASSERT(_menuStack.size() == 3);
            _battle->bossCommand(c.curse, hero);
        } else {
            ZEPH_ASSERT(_menuStack.size() == 2);
            _battle->bossCommand(c.curse, NoTarget);
        }
        break;
    }
    case 3: { // Summon: the minion takes no target
        ZEPH_ASSERT(_menuStack.size() == 2);
        const unsigned row = _menuStack[1]->selected();
        if (row < _summonOfRow.size()) _battle->bossCommand(_summonOfRow[row], NoTarget);
        break;
    }
    default:
        break;
    }
    updateHud();
    _state = TurnsRunning;
    _menuStack.clear();
}

// Text is wrapped when it is queued. A message that lands in an empty queue starts at once; a
// later one leaves the running timer alone and waits for popMessage.
void MainState::addMessage(const std::string& text)
{
    _messages.push_back(_font->wrapText(text, _messageWidth()));
    if (_messages.size() == 1) {
        _messageNs = 0;
        layoutMessage();
    }
}

void MainState::popMessage()
{
    ZEPH_ASSERT(!_messages.empty());
    _messages.pop_front();
    _messageNs = 0;
    if (!_messages.empty()) layoutMessage();
}

// Time the front message takes to type out, rounded up. At 30 characters a second, 10 characters
// take 333333334 ns; rounded down, typing would count as finished while the division in
// _typedChars still gave 9.
uint64_t MainState::_typingNs() const
{
    const TextSpeed speed = _game->settings().textSpeed;
    if (_messages.empty() || speed == TextSpeed::Instant) return 0;
    const uint64_t perSecond = layout.typedCharsPerSecond[size_t(speed)];
    return (uint64_t(_messages.front().size()) * 1000000000 + perSecond - 1) / perSecond;
}

size_t MainState::_typedChars() const
{
    if (_messages.empty()) return 0;
    const std::string& text = _messages.front();
    // Also covers Instant, whose typing time is 0, so the speed table below is not indexed with
    // it.
    if (_messageNs >= _typingNs()) return text.size();
    const uint64_t perSecond = layout.typedCharsPerSecond[size_t(_game->settings().textSpeed)];
    return std::min(text.size(), size_t(_messageNs * perSecond / 1000000000));
}

void MainState::showHit(unsigned target, unsigned amount)
{
    ZEPH_ASSERT(target < 5);
    _showHitNumber(amount, _damageAnchors[target]);
    _react(_bodyOf(target));
}

void MainState::_showHitNumber(unsigned amount, const zeph::Vector3& position)
{
    const auto& c = layout.hitNumberColor;
    createFloatingText(std::to_string(amount), position, Vector4(c[0], c[1], c[2], c[3]));
}

// Plays the hit animation only on a character with none running, so a hit cannot cut short a death
// blink or a step.
void MainState::_react(EntityRef character)
{
    AnimationComponent* anim = _anims.get(character);
    if (!anim || anim->animation()) return;
    const ScreenEffects effects = _game->settings().effects;
    if (effects == ScreenEffects::Off) return;
    // Reduced: the shake goes part of the way, the tint part of the way from white.
    const float share = effects == ScreenEffects::Reduced ? layout.reducedEffects : 1.0f;
    const auto& t = layout.hitTint;
    // With a share of 0.5, a tint channel of 0.4 becomes 1 - 0.6 * 0.5 = 0.7; a share of 1 leaves
    // it at 0.4.
    auto towards = [share](float c) { return 1.0f - (1.0f - c) * share; };
    anim->play(std::make_unique<HitAnim>(layout.hitStepNs, layout.hitShake * share,
                                         Vector4(towards(t[0]), towards(t[1]), towards(t[2]), t[3]), layout.hitSteps));
}

void MainState::heroActs(unsigned hero, unsigned spell, unsigned target)
{
    if (hero >= _heroEntities.size()) return;
    AnimationComponent* anim = _anims.get(_heroEntities[hero]);
    if (anim && !anim->animation()) anim->play(_stepAnim->clone());

    // Each family of spells bursts in its element where it lands; blows and cuts show by the hit.
    const unsigned family = Rules::spellFamilyBase(spell);
    const unsigned boss = unsigned(_heroEntities.size());
    switch (family) {
    case Spell::Nuke: _showSpell(spell - Spell::Nuke, target); break;
    case Spell::Shield: _showSpell(spell - Spell::Shield, target); break;
    case Spell::Heal:
    case Spell::Rez:
    case Spell::Protect: _showSpell(Element::Plain, target); break;
    case Spell::Nurse:
        for (unsigned i = 0; i < boss; ++i) _showSpell(Element::Plain, i);
        break;
    case Spell::Aoe:
        _showSpell(spell - Spell::Aoe, boss);
        for (unsigned k = 0; k < _minionViews.size(); ++k) _showSpell(spell - Spell::Aoe, boss + 1 + k);
        break;
    default: break;
    }
}

// Targets number the heroes first, then the boss, then the minions: with four heroes, 4 is the
// boss and 5 the first minion. Past the last minion the result is an empty reference, so callers
// test the component they look up.
EntityRef MainState::_bodyOf(unsigned target) const
{
    const unsigned boss = unsigned(_heroEntities.size());
    if (target < boss) return _heroEntities[target];
    if (target == boss) return _bossEntity;
    if (target - boss - 1 < _minionViews.size()) return _minionViews[target - boss - 1].body;
    return EntityRef();
}

void MainState::_showSpell(unsigned element, unsigned target)
{
    const EntityRef body = _bodyOf(target);
    const zeph::SpriteComponent* sprite = _sprites.get(body);
    if (!sprite || !sprite->sprite() || element >= Element::Count) return;
    // Centred on the mirrored picture, whose translation is its right edge, on whole art pixels.
    const Vector3 at = body.transform().translation();
    const zeph::Vector2 size = sprite->sprite()->tileSize(), burst = _spellSprite.tileSize();
    // Halving, flooring and doubling gives an even coordinate: a right edge at 300, a picture 50
    // wide and a burst 32 wide give 300 - 25 - 16 = 259, drawn at 258.
    const float x = std::floor((at.x() - size.x() / 2 - burst.x() / 2) / 2) * 2;
    const float y = std::floor((at.y() + size.y() / 2 - burst.y() / 2) / 2) * 2;
    EntityRef entity = createSprite(&_spellSprite, Vector3(x, y, layout.spellZ), "spell");
    _sprites.get(entity)->setTileIndex(element);
    _anims.get(entity)->play(_spellAnim->clone());
}

void MainState::bossElementChanged(unsigned element) { _showBossElement(element); }

void MainState::_showBossElement(unsigned element)
{
    if (element >= _elementLabels.size()) return;
    // The colour of each element: none, fire, ice, thunder, acid.
    static constexpr std::array<std::array<float, 3>, Element::Count> colors{
        {{{0.85f, 0.82f, 0.9f}}, {{1.0f, 0.56f, 0.25f}}, {{0.6f, 0.86f, 1.0f}}, {{1.0f, 0.92f, 0.35f}}, {{0.6f, 1.0f, 0.42f}}}};
    // The old label goes first, or both would be drawn in the same place.
    if (_bossElementText.isValid()) _entities.destroyEntity(_bossElementText);
    const auto& c = colors[element];
    _bossElementText = createOutlinedText(_elementLabels[element],
                                          Vector3(layout.bossBarX, _viewHeight() - layout.elementBelowTop, layout.panelItemZ),
                                          Vector4(c[0], c[1], c[2], 1));
}

// Starts the hold that _finishEnding waits for, then blinks the character into its tomb. Unlike
// _react, it does not give way to an animation already running.
void MainState::showDeath(unsigned target)
{
    ZEPH_ASSERT(target < 5);
    _fallHoldNs = layout.fallHoldNs;
    if (AnimationComponent* anim = _anims.get(_bodyOf(target)))
        anim->play(std::make_unique<SwapSpriteAnim>(layout.blinkStepNs, &_tombSprite, layout.blinks));
}

void MainState::_settleFallen()
{
    // The last animation played on a fallen character is its death blink, which ends on the tomb.
    for (unsigned i = 0; i < 5; ++i) {
        const bool fallen = i < 4 ? _battle->hero(i).hp == 0 : _battle->bossHp() == 0;
        AnimationComponent* anim = _anims.get(i < 4 ? _heroEntities[i] : _bossEntity);
        if (fallen && anim && anim->animation()) anim->play(nullptr);
    }
}

void MainState::showRevive(unsigned target)
{
    ZEPH_ASSERT(target < 4);
    if (AnimationComponent* anim = _anims.get(_heroEntities[target]))
        anim->play(std::make_unique<SwapSpriteAnim>(layout.blinkStepNs, &_heroSprites[target], layout.blinks));
}

void MainState::playSound(BattleSound sound)
{
    Sound* s = nullptr;
    switch (sound) {
    case BattleSound::Hit: s = _hitSound; break;
    case BattleSound::Spell: s = _spellSound; break;
    case BattleSound::Heal: s = _healSound; break;
    case BattleSound::HeroDeath: s = _heroDeathSound; break;
    case BattleSound::BossDeath: s = _bossDeathSound; break;
    case BattleSound::BossVictory: s = _victorySound; break;
    // Sounds from CurseBolt on share one table in enum order: CurseBolt + 2 takes slot 2. An
    // earlier value without its own case would wrap to a huge index, and at() would throw.
    default: s = _actionSounds.at(static_cast<size_t>(sound) - static_cast<size_t>(BattleSound::CurseBolt)); break;
    }
    _game->soundPlayer()->playSound(s, 0);
}

void MainState::bossTransformed(unsigned phase)
{
    // The boss leaves, takes its next form and comes back, to its next music.
    if (phase < 1 || phase > 2) return;
    const Sequence* prototype = phase == 1 ? _phase2Anim.get() : _phase3Anim.get();
    if (AnimationComponent* anim = _anims.get(_bossEntity)) anim->play(prototype->clone());
    _game->soundPlayer()->crossFade(_bossMusic[phase], SoundPlayer::FormChangeFadeMs);
}

void MainState::showCredits()
{
    // The battle asks at the killing blow; the screen first shows the fall and its last words.
    _creditsPending = true;
}
