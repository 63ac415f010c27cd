#include "screen_state.h"

#include <algorithm>
#include <cmath>

#include "font.h"

#include "game.h"
#include "main_state.h"
#include "note_overlay.h"
#include "zeph/render_gl2/pixel_viewport.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/render_gl2/texture.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/sys_sdl2/window.h"
#include "zeph/utils/image_loader.h"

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
    setImage(splashPicture);

    _start = _inputs.addInput("start");
    _inputs.mapScanCode(_start, SDL_SCANCODE_SPACE);
    _inputs.mapControllerButton(_start, SDL_CONTROLLER_BUTTON_START);
    _inputs.mapControllerButton(_start, SDL_CONTROLLER_BUTTON_A);
    _overlay = std::make_unique<OverlayAssets>(_game);
}

void ScreenState::shutdown() { _theme.release(); }

void ScreenState::requestFirstPictures(zeph::LoaderManager& loader)
{
    // Decoded before the driver's largest texture is known: one it refuses is refused at upload.
    for (const char* picture : {splashPicture, OverlayAssets::skinPicture}) loader.load<zeph::ImageLoader>(picture);
}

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
        // The blinking prompt wakes it twice a second.
        if (_eventWait)
            _eventWait();
        else if (_game->note().empty())
            _game->sys()->waitAndDispatchEventsFor(_msToBlink());
        else
            _game->sys()->waitAndDispatchEventsFor(std::min(noteWakeMs, _msToBlink()));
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

uint64_t ScreenState::_now() const
{
    return _clock ? _clock() : _game->sys()->getTimeNs();
}

int ScreenState::_msToBlink() const
{
    const uint64_t left = promptBlinkNs - _now() % promptBlinkNs;
    return int(std::max<uint64_t>(1, (left + 999999) / 1000000));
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
    const Font* font = _overlay->font.get();
    if (font && promptShown()) {
        // Light on a ring of ink, so it reads over any picture.
        const float x = std::floor((640.0f - float(font->textWidth(prompt))) / 4) * 2;
        const float y = float((view.viewHeight - 360) / 2) + promptBaseline;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (dx != 0 || dy != 0)
                    font->render(renderer, zeph::Vector3(x + 2 * float(dx), y + 2 * float(dy), 0.5f),
                                 zeph::Vector4(0.078f, 0.047f, 0.11f, 1), prompt, Font::noWrap);
        font->render(renderer, zeph::Vector3(x, y, 0.51f), zeph::Vector4(1, 1, 1, 1), prompt, Font::noWrap);
    }
    _overlay->overlay.renderCorner(renderer, _camera.viewBox().max().y(), _game->note());
    _game->showFrame(view, _camera.transform());
}
