// The battle loop and one frame of it: the turn step, the keys, the drawing.
#include <GL/glew.h>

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

    _game->beginFrame(int(_viewHeight()));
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
        _font->render(renderer, Vector3(layout.screenMargin + layout.frameInset, _messageTextY, layout.messageTextZ),
                      Vector4(1, 1, 1, 1), _messages.front(), Font::noWrap);
    }

    renderer->useSpriteProgram(_camera.transform());
    renderer->renderBatches();
    _game->endFrame();

    const uint64_t now = _game->sys()->getTimeNs();
    if (++_fpsCount == 60) {
        const double fps = 60000000000.0 / double(now - _fpsStart);
        _game->log().debug("Fps: ", fps);
        _fpsStart = now;
        _fpsCount = 0;
    }

    zeph::logGlErrors(_game->log(), __FILE__, __LINE__);
}
