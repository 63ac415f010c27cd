#include "screen_state.h"

#include "game.h"
#include "main_state.h"
#include "note_overlay.h"
#include "zeph/render_gl2/pixel_viewport.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/render_gl2/texture.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/sys_sdl2/window.h"

ScreenState::ScreenState(Game* game)
    : _game(game), _entities(game->log(), 1024), _sprites(game->renderer(), 1024), _inputs(game->sys())
{
}

ScreenState::~ScreenState() = default;

void ScreenState::initialize()
{
    // 640 x 360 view units for the 1280 x 720 window, origin at the bottom-left corner.
    _camera.setViewBox(zeph::Box3(zeph::Vector3(0, 0, -1), zeph::Vector3(640, 360, 1)));
    _entity = _entities.createEntity(_entities.root(), nullptr);
    _sprites.addComponent(_entity);
    _theme.load(_game->soundPlayer(), _game->dataPath());
    setImage("splash.png");

    _start = _inputs.addInput("start");
    _inputs.mapScanCode(_start, SDL_SCANCODE_SPACE);
    _inputs.mapControllerButton(_start, SDL_CONTROLLER_BUTTON_START);
    _inputs.mapControllerButton(_start, SDL_CONTROLLER_BUTTON_A);
    _overlay = std::make_unique<OverlayAssets>(_game);
}

void ScreenState::shutdown() { _theme.release(); }

void ScreenState::setImage(const std::string& path)
{
    zeph::Texture* texture = _game->renderer()->loadTexture(path, zeph::Texture::ClampS | zeph::Texture::ClampT);
    auto sprite = std::make_unique<zeph::Sprite>(texture, 1, 1, zeph::Box2(zeph::Vector2(0, 0), zeph::Vector2(1, 1)));
    _sprites.get(_entity)->setSprite(sprite.get());
    _sprite = std::move(sprite);
    _theme.choose(path);
}

void ScreenState::run()
{
    _running = true;
    // Space pressed on the screen before (it confirms in battle) must not skip this one.
    _inputs.reset();
    // The picture shows at once, not only after the first event arrives; the battle screen
    // loads behind it, and keys pressed meanwhile wait in the event queue.
    _draw();
    _theme.start();
    _game->prepareMainState();
    do {
        // Sleeps inside SDL until something happens: no processor time while waiting. A
        // note on screen wakes it now and then, to be taken away after its time.
        if (_eventWait)
            _eventWait();
        else if (_game->note().empty())
            _game->sys()->waitAndDispatchEvents();
        else
            _game->sys()->waitAndDispatchEventsFor(noteWakeMs);
        _inputs.update();
        if (_start->justPressed()) {
            _game->setNextState(_game->mainState());
            _running = false;
        }
        // Drawn in the last iteration too, so the picture stays until the next screen draws.
        _draw();
    } while (_running);
    _theme.stop();
}

void ScreenState::quit()
{
    _running = false;
}

void ScreenState::_draw()
{
    zeph::Renderer* renderer = _game->renderer();
    // Whole pixels per unit in any window; the picture sits in the middle of a taller view.
    const zeph::PixelViewport view = zeph::fitPixelViewport(_game->window()->width(), _game->window()->height());
    if (!view.empty()) {
        _camera.setViewBox(zeph::Box3(zeph::Vector3(0, 0, -1), zeph::Vector3(640, float(view.viewHeight), 1)));
        zeph::Transform t = zeph::Transform::Identity();
        t.translate(zeph::Vector3(0, float((view.viewHeight - 360) / 2), 0));
        _entity.setTransform(t);
    }
    renderer->clearBatches();
    _entities.updateWorldTransform();
    // Where the picture is now, not where the frame before had it: a resize moves it at once.
    _sprites.render(1.0f);
    _overlay->overlay.renderCorner(renderer, _camera.viewBox().max().y(), _game->note());
    _game->drawBatches(view, _camera.transform());
}
