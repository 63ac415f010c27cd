#include "screen_state.h"

#include <GL/glew.h>

#include "game.h"
#include "main_state.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/render_gl2/texture.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/sys_sdl2/window.h"

ScreenState::ScreenState(Game* game)
    : _game(game), _entities(game->log(), 1024), _sprites(game->renderer(), 1024)
{
}

void ScreenState::initialize()
{
    // 640 x 360 view units for the 1280 x 720 window, origin at the bottom-left corner.
    _camera.setViewBox(zeph::Box3(zeph::Vector3(0, 0, -1), zeph::Vector3(640, 360, 1)));
    _entity = _entities.createEntity(_entities.root(), nullptr);
    _sprites.addComponent(_entity);
    setImage("splash.png");
}

void ScreenState::shutdown() {}

void ScreenState::setImage(const std::string& path)
{
    zeph::Texture* texture = _game->renderer()->loadTexture(path, zeph::Texture::ClampS | zeph::Texture::ClampT);
    auto sprite = std::make_unique<zeph::Sprite>(texture, 1, 1, zeph::Box2(zeph::Vector2(0, 0), zeph::Vector2(1, 1)));
    _sprites.get(_entity)->setSprite(sprite.get());
    _sprite = std::move(sprite);
}

void ScreenState::run()
{
    _running = true;
    // The picture shows at once, not only after the first event arrives.
    _draw();
    do {
        // Sleeps inside SDL until something happens: no processor time while waiting.
        if (_eventWait)
            _eventWait();
        else
            _game->sys()->waitAndDispatchEvents();
        if (_game->sys()->getKeyState(SDL_SCANCODE_SPACE)) {
            _game->setNextState(_game->mainState());
            _running = false;
        }
        // Drawn in the last iteration too, so the picture stays until the next screen draws.
        _draw();
    } while (_running);
}

void ScreenState::quit()
{
    _running = false;
}

void ScreenState::_draw()
{
    zeph::Renderer* renderer = _game->renderer();
    _game->beginFrame(int(_camera.viewBox().max().y()));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer->clearBatches();
    _entities.updateWorldTransform();
    _sprites.render(0.0f);
    renderer->useSpriteProgram(_camera.transform());
    renderer->renderBatches();
    _game->endFrame();
}
