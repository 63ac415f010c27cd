// The battle loop and one frame of it: the turn step, the keys, the drawing.
#include <algorithm>
#include <string>

#include "zeph/core/assert.h"
#include "zeph/render_gl2/gl_error.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/sys_sdl2/window.h"

#include "battle_layout.h"
#include "campaign.h"
#include "font.h"
#include "frame.h"
#include "game.h"
#include "main_state.h"
#include "note_overlay.h"
#include "screen_state.h"
#include "sound_player.h"

using zeph::Vector3;
using zeph::Vector4;

void MainState::run()
{
    if (!_initialized) initialize();
    _game->log().info("Starting main state...");
    _running = true;
    // Keys pressed on the screen before are not this screen's; keys chosen there are.
    _mapKeys();
    _inputs.reset();
    _loop.start();
    _fpsStart = _game->sys()->getTimeNs();
    _fpsCount = 0;

    // A new run starts from the first battle; the heroes keep what they have learnt.
    Campaign campaign(&_knowledge);
    bool resumed = _resumeLevel != 0;
    if (resumed) campaign.resumeAt(_resumeLevel);
    _resumeLevel = 0;
    do {
        _nextBattle(campaign, resumed);
        resumed = false;
        do {
            // In the background a few frames a second are enough for a still scene.
            if (_paused) _game->sys()->waitAndDispatchEventsFor(pausedWaitMs);
            if (_loop.nextEvent() == zeph::FrameEvent) updateFrame();
        } while (_state != BattleOver && _running);
    } while (_running && Campaign::continuesAfter(*_battle));
    // Also when F1 cut the boss's fall short.
    if (_running) _queueCredits();

    if (_soundHeld) _game->soundPlayer()->resume();
    _soundHeld = false;
    _game->log().info("The mighty has fallen...");
    _game->log().info("Stopping main state...");
}

void MainState::continueRun(const SavedRun& run)
{
    ZEPH_ASSERT(run.level >= Campaign::LevelStep && run.level % Campaign::LevelStep == 0);
    // The heroes only ever gain flags; a saved run is what they knew when it was saved.
    for (unsigned f = 0; f < Knowledge::Count; ++f)
        if (run.knowledge.has(f)) _knowledge.flags[f] = 1;
    _resumeLevel = run.level;
}

void MainState::_nextBattle(Campaign& campaign, bool resumed)
{
    const bool first = campaign.atFirstBattle();
    _game->log().info("Our heroes strike", first ? "." : " again !");
    const unsigned level = campaign.beginBattle();
    // Saved before it is played: whenever the game stops now, Continue begins this battle again.
    _game->runFile().save(SavedRun{level, _knowledge, campaign.battlesWon()});
    startBattle(level);
    if (!first || resumed) _announceParty(level, resumed);
    _state = TurnsRunning;
}

void MainState::_announceParty(unsigned level, bool resumed)
{
    _partyCard = (resumed ? "The run goes on: level " : "A stronger party arrives: level ") + std::to_string(level);
    _partyCardNs = layout.partyCardNs;
}

void MainState::quit()
{
    _running = false;
}

void MainState::_updatePause()
{
    const bool background = _game->window()->isInBackground();
    if (background == _paused) return;
    _paused = background;
    _game->log().info(_paused ? "Paused." : "Resumed.");
    _holdSound();
}

void MainState::_holdSound()
{
    // The title and credits wait as they are; only a battle holds its sound.
    const bool hold = _running && _still();
    if (hold == _soundHeld) return;
    _soundHeld = hold;
    if (hold)
        _game->soundPlayer()->pause();
    else
        _game->soundPlayer()->resume();
}

void MainState::_pauseKeys(bool escapeFree)
{
    if (_pauseMenu->isOpen()) {
        // The key that opened the menu closes it too.
        if (_pauseInput->justPressed())
            _pauseMenu->close();
        else
            _pauseMenu->processInput();
    } else {
        if (_pauseInput->justPressed() || (_escapeInput->justPressed() && escapeFree)) _pauseMenu->open(_viewHeight());
    }
    _holdSound();
}

void MainState::_clearBattleShow()
{
    _messages.clear();
    _partyCardNs = 0;
    _fallHoldNs = 0;
    _creditsPending = false;
    _holdSound();
}

void MainState::_returnToTitle()
{
    // The battle's last frame stays under the title until it draws: nothing of it may linger.
    _clearBattleShow();
    _menuStack.clear();
    _game->splashState()->setImage(ScreenState::splashPicture);
    _game->setNextState(_game->splashState());
    _running = false;
}

void MainState::updateFrame()
{
    zeph::Renderer* renderer = _game->renderer();

    _game->soundPlayer()->update();
    // Paused, the inputs are still read, so nothing pressed meanwhile acts on the return.
    if (!_still()) turnTick();
    _inputs.update();
    if (_paused) _pauseMenu->forgetKeys();
    if (_pauseMenu->isOpen() && !_paused) {
        _pauseKeys(false);
    } else if (!_paused) {
        // Read before the keys act: the Escape that dismisses the last message only does that.
        // The root command menu has nothing to go back to, so Escape over it is free too.
        const bool escapeFree =
            _messages.empty() && _partyCardNs == 0 && _menuStack.size() <= 1 && _state != BattleOver;
        if (_debugInput->justPressed()) {
            // Ends the battle at once; the next one follows while the boss lives.
            _state = BattleOver;
            _menuStack.clear();
        }
        if (!_messages.empty()) {
            // A message still being typed is first shown whole.
            if (_menuInputs.ok->justPressed() || _menuInputs.cancel->justPressed()) {
                if (_messageNs < _typingNs())
                    _messageNs = _typingNs();
                else
                    popMessage();
            }
        } else if (_partyCardNs > 0) {
            if (_menuInputs.ok->justPressed() || _menuInputs.cancel->justPressed()) _partyCardNs = 0;
        } else if (!_menuStack.empty()) {
            _menuStack.back()->processInput();
        }
        _pauseKeys(escapeFree);
    }

    // A battle's last frame stays on screen under the next screen until that one draws: a
    // death blink caught on the standing picture would show the fallen standing again.
    if (_state == BattleOver && _battle) _settleFallen();

    _placeMarkers();
    renderer->clearBatches();
    _entities.updateWorldTransform();
    _sprites.render(_loop.interpolation());
    _texts.render(_loop.interpolation(), renderer);
    if (!_still()) {
        // Battle time, like the animations: one tick per drawn frame.
        const uint64_t tick = _loop.tickDuration();
        _anims.update(tick);
        _fallHoldNs -= std::min(_fallHoldNs, tick);
        _partyCardNs -= std::min(_partyCardNs, tick);
        _markerNs += tick;
        if (!_messages.empty()) {
            _messageNs += tick;
            if (_game->settings().autoAdvance && _messageNs >= _typingNs() + layout.autoAdvanceNs) popMessage();
        }
    }
    _hudFrame->render(renderer);
    if (_game->settings().hpNumbers && _battle) _renderHpNumbers(renderer);
    if (_messages.empty()) {
        // Under the pause menu the command menus wait unseen: one cursor on screen, and no
        // help line cut by a page drawn over it.
        if (!_pauseMenu->isOpen())
            for (Menu* menu : _menuStack) menu->render(renderer);
        if (!_menuStack.empty() && !_pauseMenu->isOpen()) {
            _updateHelp();
            _helpFrame->render(renderer);
            _font->render(renderer, Vector3(layout.messageLeft + layout.frameInset, _helpTextY, layout.messageTextZ),
                          Vector4(1, 1, 1, 1), _helpText, Font::noWrap);
        }
    } else {
        _messageFrame->render(renderer);
        _font->render(renderer, Vector3(layout.messageLeft + layout.frameInset, _messageTextY, layout.messageTextZ),
                      Vector4(1, 1, 1, 1), _messages.front().substr(0, _typedChars()), Font::noWrap);
    }

    _overlay->renderCorner(renderer, _viewHeight(), _game->note());
    if (_pauseMenu->isOpen())
        _pauseMenu->render(renderer);
    else if (_paused)
        _overlay->renderCentre(renderer, _viewHeight(), "Paused");
    else if (_partyCardNs > 0 && _messages.empty())
        _overlay->renderCentre(renderer, _viewHeight(), _partyCard);

    _game->showFrame(_view, _camera.transform());

    const uint64_t now = _game->sys()->getTimeNs();
    if (++_fpsCount == 60) {
        const double fps = 60000000000.0 / double(now - _fpsStart);
        _game->log().debug("Fps: ", fps);
        _fpsStart = now;
        _fpsCount = 0;
    }

    zeph::logGlErrors(_game->log(), __FILE__, __LINE__);
}
