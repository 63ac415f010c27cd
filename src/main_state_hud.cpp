// The battle loop, one frame of it, the HUD, the menu entry states and the view.
#include <GL/glew.h>

#include "zeph/core/assert.h"
#include "zeph/render_gl2/gl_error.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/sys_sdl2/window.h"

#include "campaign.h"
#include "font.h"
#include "frame.h"
#include "game.h"
#include "main_state.h"
#include "sound_player.h"

using zeph::Box2;
using zeph::Box3;
using zeph::EntityRef;
using zeph::Vector2;
using zeph::Vector3;
using zeph::Vector4;

void MainState::run()
{
    ZEPH_ASSERT(_initialized);
    _game->log().info("Starting main state...");
    _running = true;
    _loop.start();
    _fpsStart = _game->sys()->getTimeNs();
    _fpsCount = 0;

    // Each run starts from the first battle; the heroes keep what they have learnt.
    Campaign campaign(&_knowledge);
    do {
        _game->log().info("Our heroes strike", campaign.atFirstBattle() ? "." : " again !");
        startBattle(campaign.beginBattle());
        _state = TurnsRunning;
        do {
            if (_loop.nextEvent() == zeph::FrameEvent) updateFrame();
        } while (_state != BattleOver && _running);
    } while (_running && Campaign::continuesAfter(*_battle));

    _game->log().info("The mighty has fallen...");
    _game->log().info("Stopping main state...");
}

void MainState::quit()
{
    _running = false;
}

void MainState::shutdown()
{
    ZEPH_ASSERT(_initialized);
    SoundPlayer* sound = _game->soundPlayer();
    for (Music*& music : _bossMusic) {
        sound->releaseMusic(music);
        music = nullptr;
    }
    _menuStack.clear();
    _rootMenu.reset();
    _resizeConnection.disconnect();
    _initialized = false;
}

void MainState::updateFrame()
{
    zeph::Renderer* renderer = _game->renderer();

    turnTick();
    _inputs.update();
    if (_debugInput->justPressed()) {
        // Ends the battle at once; the next one follows while the boss lives.
        _state = BattleOver;
        _menuStack.clear();
    }

    if (!_messages.empty()) {
        if (_menuInputs.ok->justPressed() || _menuInputs.cancel->justPressed()) popMessage();
    } else if (!_menuStack.empty()) {
        _menuStack.back()->processInput();
    }

    // A battle's last frame stays on screen under the next screen until that one draws: a
    // death blink caught on the standing picture would show the fallen standing again.
    if (_state == BattleOver && _battle) _settleFallen();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer->clearBatches();
    _entities.updateWorldTransform();
    _sprites.render(_loop.interpolation());
    _texts.render(_loop.interpolation(), renderer);
    _anims.update(_loop.tickDuration());
    _hudFrame->render(renderer);
    if (_messages.empty()) {
        for (Menu* menu : _menuStack) menu->render(renderer);
    } else {
        _messageFrame->render(renderer);
        _font->render(renderer, Vector3(_screenMargin + _frameInset, _messageTextY, 0.95f),
                      Vector4(1, 1, 1, 1), _messages.front(), 999999);
    }

    renderer->useSpriteProgram(_camera.transform());
    renderer->renderBatches();
    _game->window()->swapBuffers();

    const uint64_t now = _game->sys()->getTimeNs();
    if (++_fpsCount == 60) {
        const double fps = 60000000000.0 / double(now - _fpsStart);
        _game->log().debug("Fps: ", fps);
        _fpsStart = now;
        _fpsCount = 0;
    }

    zeph::logGlErrors(_game->log(), __FILE__, __LINE__);
}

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

void MainState::updateMenuStates()
{
    for (unsigned i = 0; i < _rules.heroCount; ++i) _targetMenu->setEntryEnabled(3 - i, _battle->canCurse(0, i));
    _rootMenu->setEntryEnabled(1, _battle->curseUnlocked(1));
    for (unsigned e = 0; e < 5; ++e) _elementMenu->setEntryEnabled(e, _battle->canCurse(1, e));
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
}

void MainState::layoutMessage()
{
    unsigned lines = 1;
    for (char c : _messages.front())
        if (c == '\n') ++lines;
    const float height = float(lines * _font->_lineHeight) + 2 * _frameInset;
    const float top = _viewHeight();
    _messageFrame->size.y() = height;
    _messageFrame->position.y() = top - 8 - height;
    _messageTextY = top - _screenMargin - _frameInset - float(_font->_firstLineOffset);
}

void MainState::updateViewport()
{
    zeph::Window* window = _game->window();
    _setViewport(window->width(), window->height());
}

void MainState::_setViewport(int w, int h)
{
    glViewport(0, 0, w, h);
    // A window without width has no aspect ratio; the previous view stays.
    if (w <= 0) return;
    const int32_t viewHeight = (h * 640) / w;
    _camera.setViewBox(Box3(Vector3(0, 0, -1), Vector3(640, float(viewHeight), 1)));
}
