// The HUD, the menu entry states, the message box and the view.
#include <GL/glew.h>

#include <cmath>

#include "zeph/core/assert.h"
#include "zeph/sys_sdl2/window.h"

#include "battle_layout.h"
#include "font.h"
#include "game.h"
#include "main_state.h"
#include "zeph/render_gl2/pixel_viewport.h"

using zeph::Box2;
using zeph::Box3;
using zeph::EntityRef;
using zeph::Vector2;
using zeph::Vector3;
using zeph::Vector4;

void MainState::updateHud()
{
    for (unsigned i = 0; i < 4; ++i) {
        const float fraction = _heroFraction(_battle->hero(i).hp);
        _sprites.get(_heroBars[i])->setView(Box2(Vector2(0, 0), Vector2(fraction, 1)));
    }

    // A fraction above 1 means the HP already fell below the phase's floor: shown empty.
    float f = float(_battle->phaseFraction());
    if (f > 1) f = 0;
    const unsigned p = _battle->phase();
    _sprites.get(_bossBars[p])->setView(Box2(Vector2(0, 0), Vector2(f, 1)));

    for (unsigned k = 0; k < p; ++k) {
        EntityRef bar = _bossBars[k].parent();
        for (EntityRef layer = bar.firstChild(); layer.isValid(); layer = layer.nextSibling())
            if (zeph::SpriteComponent* sprite = _sprites.get(layer)) sprite->setColor(Vector4(1, 1, 1, 0));
    }

    // Minions behind a fallen one step up into its place.
    _placeMinions();
}

void MainState::_renderHpNumbers(zeph::Renderer* renderer) const
{
    const Glyph* digit = _font->glyph('0');
    if (!digit) return;
    const Vector2 bar = _healthEmptySprite.tileSize();
    // The digits' box centred on the bar's height, on whole units.
    const float lineHeight = float(_font->_lineHeight);
    const float digitBottom = lineHeight - digit->size.y() - digit->offset.y();
    const float penAbove = std::floor((bar.y() - digit->size.y()) / 2 - digitBottom);
    const auto& ink = layout.outlineColor;
    const Vector4 outline(ink[0], ink[1], ink[2], ink[3]);
    const float d = layout.outlineWidth;
    auto number = [&](EntityRef full, unsigned hp) {
        if (!full.isValid() || !full.parent().isValid()) return;
        const Vector3 at = full.parent().transform().translation();
        const std::string text = std::to_string(hp);
        const float x = at.x() + bar.x() - layout.hpNumberInset - float(_font->textWidth(text));
        const Vector3 pen(x, at.y() + penAbove, layout.hpNumberZ);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (dx != 0 || dy != 0)
                    _font->render(renderer, pen + Vector3(float(dx) * d, float(dy) * d, -0.001f), outline, text,
                                  Font::noWrap);
        _font->render(renderer, pen, Vector4(1, 1, 1, 1), text, Font::noWrap);
    };
    for (unsigned i = 0; i < 4; ++i) number(_heroBars[i], _battle->hero(i).hp);
    number(_bossBars[_battle->phase()], _battle->bossHp());
}

void MainState::_placeMarkers()
{
    auto show = [this](EntityRef marker, bool shown, const Vector3& at) {
        zeph::SpriteComponent* sprite = _sprites.get(marker);
        if (!sprite) return;
        sprite->setColor(Vector4(1, 1, 1, shown ? 1.0f : 0.0f));
        zeph::Transform t = zeph::Transform::Identity();
        t.translate(at);
        marker.setTransform(t);
        // Markers jump from place to place: never drawn blended with where they were.
        marker._get()->flags |= zeph::_Entity::Unplaced;
    };
    const Vector2 size = _markerSprite.tileSize();
    const bool targeting = _messages.empty() && !_menuStack.empty() && _menuStack.back() == _targetMenu.get();
    Vector3 over(0, 0, layout.markerZ);
    if (targeting) {
        // Centred over the mirrored picture, whose translation is its right edge.
        const EntityRef hero = _heroEntities[heroOfTargetRow(_targetMenu->selected()) % 4];
        const Vector3 at = hero.transform().translation();
        const float width = _heroSprites[0].tileSize().x(), height = _heroSprites[0].tileSize().y();
        over = Vector3(std::floor((at.x() - width / 2 - size.x() / 2) / 2) * 2, at.y() + height + layout.targetMarkerAbove,
                       layout.markerZ);
    }
    show(_targetMarker, targeting, over);

    const bool waiting = !_messages.empty() && _typedChars() == _messages.front().size();
    const bool up = (_markerNs / layout.continueBobNs) % 2 == 1;
    const Vector3 corner(_messageFrame->position.x() + _messageFrame->size.x() - layout.frameInset - size.x(),
                         _messageFrame->position.y() + layout.continueMarkerBottom + (up ? layout.continueBob : 0),
                         layout.messageTextZ);
    show(_continueMarker, waiting, corner);
}

void MainState::updateMenuStates()
{
    for (unsigned i = 0; i < _rules.heroCount; ++i)
        _targetMenu->setEntryEnabled(targetRowOfHero(i), _battle->canCurse(Curse::Punch, i));
    _rootMenu->setEntryEnabled(1, _battle->curseUnlocked(Curse::Switch));
    for (unsigned e = 0; e < Element::Count; ++e)
        _elementMenu->setEntryEnabled(e, _battle->canCurse(Curse::Switch, e));
    for (unsigned row = 0; row < _curseRows.size(); ++row)
        _curseMenu->setEntryEnabled(row, _battle->curseUnlocked(_curseRows[row].curse));
    // Like Switch, Summon follows the unlock test: with five minions it still opens, on entries
    // that are all disabled.
    bool anySummon = false;
    for (unsigned row = 0; row < _summonOfRow.size(); ++row) {
        _summonMenu->setEntryEnabled(row, _battle->canCurse(_summonOfRow[row], NoTarget));
        anySummon = anySummon || _battle->curseUnlocked(_summonOfRow[row]);
    }
    _rootMenu->setEntryEnabled(3, anySummon);
    _helpMenu = nullptr; // what the help says may have changed with them
}

unsigned MainState::_messageWidth()
{
    return unsigned(layout.viewWidth - layout.screenMargin - layout.messageLeft - 2 * layout.frameInset);
}

void MainState::layoutMessage() { _messageTextY = _hangFromTop(*_messageFrame, _messages.front()); }

float MainState::_hangFromTop(Frame& frame, const std::string& text)
{
    unsigned lines = 1;
    for (char c : text)
        if (c == '\n') ++lines;
    const float height = float(lines * _font->_lineHeight) + 2 * layout.frameInset;
    const float top = _viewHeight();
    frame.size.y() = height;
    frame.position.y() = top - layout.screenMargin - height;
    return top - layout.screenMargin - layout.frameInset - float(_font->_firstLineOffset);
}

HelpEntry MainState::_helpEntry() const
{
    const Menu* top = _menuStack.back();
    const unsigned row = top->selected();
    if (top == _elementMenu.get()) return {HelpEntry::Element, row};
    if (top == _curseMenu.get())
        return {HelpEntry::Curse, row < _curseRows.size() ? _curseRows[row].curse : Curse::Count};
    if (top == _summonMenu.get())
        return {HelpEntry::Summon, row < _summonOfRow.size() ? _summonOfRow[row] : Curse::Count};
    if (top == _targetMenu.get()) return {HelpEntry::Target, heroOfTargetRow(row)};
    return {HelpEntry::Root, row};
}

void MainState::_updateHelp()
{
    if (_menuStack.empty() || !_battle) return;
    const Menu* top = _menuStack.back();
    if (top == _helpMenu && top->selected() == _helpRow) return;
    _helpMenu = top;
    _helpRow = top->selected();
    const HelpLine line = commandHelp(*_battle, _helpEntry());
    const unsigned width = _messageWidth();
    _helpText = _font->wrapText(line.text, width);
    if (!line.reason.empty()) _helpText += "\n" + _font->wrapText(line.reason, width);
    _helpTextY = _hangFromTop(*_helpFrame, _helpText);
}

void MainState::updateViewport()
{
    const zeph::Window::Size size = _game->window()->size(); // one question to the X server
    _setViewport(size.width, size.height);
}

void MainState::_setViewport(int w, int h)
{
    const zeph::PixelViewport view = zeph::fitPixelViewport(w, h);
    // A window without area has no view; the previous one stays.
    if (view.empty()) return;
    _view = view;
    glViewport(view.x, view.y, view.width, view.height);
    const float oldHeight = _viewHeight();
    _camera.setViewBox(Box3(Vector3(0, 0, -1), Vector3(layout.viewWidth, float(view.viewHeight), 1)));
    if (_battle && oldHeight != float(view.viewHeight)) _followViewHeight(oldHeight, float(view.viewHeight));
    _helpMenu = nullptr; // hangs from the new top
}

void MainState::_followViewHeight(float oldHeight, float newHeight)
{
    // The hall, the boss, its bars and the heroes hang from the top of the view; the panel
    // and what lies on it stand on the bottom.
    const Vector3 shift(0, newHeight - oldHeight, 0);
    // A move, shake or step in progress would end where it began, at the old height: it is
    // finished first.
    auto settle = [this](EntityRef entity) {
        if (AnimationComponent* anim = _anims.get(entity); anim && anim->animation()) anim->play(nullptr);
    };
    auto move = [&shift, &settle](EntityRef entity) {
        if (!entity.isValid()) return;
        settle(entity);
        zeph::Transform t = entity.transform();
        t.pretranslate(shift);
        entity.setTransform(t);
    };
    move(_bgEntity);
    move(_bossEntity);
    move(_bossElementText);
    for (EntityRef bar : _bossBars) move(bar.isValid() ? bar.parent() : bar);
    for (EntityRef hero : _heroEntities) move(hero);
    for (Vector3& anchor : _damageAnchors) anchor += shift;
    for (MinionView& view : _minionViews) settle(view.body);
    _placeMinions();
    if (!_messages.empty()) layoutMessage();
}
