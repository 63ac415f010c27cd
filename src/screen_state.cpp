#include "screen_state.h"

#include <algorithm>
#include <cmath>

#include "font.h"

#include "game.h"
#include "main_state.h"
#include "note_overlay.h"
#include "zeph/core/assert.h"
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

    _menuInputs.up = _inputs.addInput("up");
    _menuInputs.down = _inputs.addInput("down");
    _menuInputs.ok = _inputs.addInput("ok");
    _menuInputs.cancel = _inputs.addInput("cancel");
    const std::pair<zeph::Input*, int> keys[] = {
        {_menuInputs.up, SDL_SCANCODE_UP},        {_menuInputs.down, SDL_SCANCODE_DOWN},
        {_menuInputs.ok, SDL_SCANCODE_SPACE},     {_menuInputs.ok, SDL_SCANCODE_RETURN},
        {_menuInputs.ok, SDL_SCANCODE_KP_ENTER},  {_menuInputs.cancel, SDL_SCANCODE_ESCAPE},
    };
    for (const auto& [input, key] : keys) _inputs.mapScanCode(input, key);
    // The d-pad (and the stick standing for it) moves; Start and South take, East is No.
    const std::pair<zeph::Input*, int> buttons[] = {
        {_menuInputs.up, SDL_CONTROLLER_BUTTON_DPAD_UP}, {_menuInputs.down, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        {_menuInputs.ok, SDL_CONTROLLER_BUTTON_START},   {_menuInputs.ok, SDL_CONTROLLER_BUTTON_A},
        {_menuInputs.cancel, SDL_CONTROLLER_BUTTON_B},
    };
    for (const auto& [input, button] : buttons) _inputs.mapControllerButton(input, button);
    _overlay = std::make_unique<OverlayAssets>(_game);
    // Quit ends the game as closing the window does.
    _titleMenu = std::make_unique<TitleMenu>(
        &_overlay->skin, _overlay->font.get(), &_menuInputs, [this] { _play(false); }, [this] { _play(true); },
        [this] {
            _game->quit();
            _running = false;
        });
    _titleMenu->setCue([this](MenuCue cue) { _menuSounds.play(static_cast<size_t>(cue)); });
    _optionsPage = std::make_unique<OptionsPage>(_game, _overlay->font.get(), &_overlay->skin);
    _optionsPage->setCue([this](MenuCue cue) { _menuSounds.play(static_cast<size_t>(cue)); });
    // The title's own menu keys stay as they are; a new key serves the battle and the keys
    // every screen shares.
    _controlsPage = std::make_unique<ControlsPage>(
        &_overlay->skin, _overlay->font.get(), &_menuInputs, [this] { return _game->settings().keys; },
        [this](const KeyBindings& chosen) { _game->setKeyBindings(chosen); });
    _controlsPage->setCue([this](MenuCue cue) { _menuSounds.play(static_cast<size_t>(cue)); });
    _titleMenu->setPages({{"Options", _optionsPage.get()}, {"Controls", _controlsPage.get()}});
}

void ScreenState::setPages(TitleMenu::Pages pages)
{
    ZEPH_ASSERT(_titleMenu);
    _titleMenu->setPages(std::move(pages));
}

bool ScreenState::handleKey(const SDL_KeyboardEvent& key)
{
    return _showsTitle && _titleMenu->handleKey(key);
}

void ScreenState::_play(bool resume)
{
    MainState* battle = _game->mainState();
    if (resume && _saved)
        battle->continueRun(*_saved);
    else
        battle->startNewRun();
    _game->setNextState(battle);
    _running = false;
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
    _showsTitle = path == splashPicture;
}

void ScreenState::run()
{
    _running = true;
    // Space pressed on the screen before (it confirms in battle) must not skip this one.
    _inputs.reset();
    if (_showsTitle) {
        _saved = _game->runFile().load();
        _titleMenu->reset(_saved ? std::optional<unsigned>(_saved->level) : std::nullopt);
    }
    // The picture shows at once, not only after the first event arrives; the battle screen
    // loads behind it, and keys pressed meanwhile wait in the event queue.
    _draw();
    _theme.start();
    _game->prepareMainState();
    // The battle screen's, loaded by now.
    if (!_menuSoundsLoaded)
        _menuSounds.load(_game->soundPlayer(), _game->dataPath(),
                         {"menu_move.ogg", "menu_confirm.ogg", "menu_cancel.ogg", "menu_refuse.ogg"});
    _menuSoundsLoaded = true;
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
        if (_showsTitle)
            _titleMenu->processInput();
        else if (_menuInputs.ok->justPressed())
            _play(false);
        // Drawn in the last iteration too, so the picture stays until the next screen draws.
        _draw();
    } while (_running);
    _theme.stop();
    // The credits seen, the run is complete: Continue has nothing left to take up.
    if (!_showsTitle) _game->runFile().clear();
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

void ScreenState::_drawOutlined(const std::string& text, float y)
{
    const Font* font = _overlay->font.get();
    if (!font) return;
    zeph::Renderer* renderer = _game->renderer();
    // Light on a ring of ink, so it reads over any picture.
    const float x = std::floor((640.0f - float(font->textWidth(text))) / 4) * 2;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx != 0 || dy != 0)
                font->render(renderer, zeph::Vector3(x + 2 * float(dx), y + 2 * float(dy), 0.5f),
                             zeph::Vector4(0.078f, 0.047f, 0.11f, 1), text, Font::noWrap);
    font->render(renderer, zeph::Vector3(x, y, 0.51f), zeph::Vector4(1, 1, 1, 1), text, Font::noWrap);
}

void ScreenState::_drawTitleMenu(float pictureBottom, float viewHeight)
{
    // Placed even when it cannot be drawn: a page opens for the view it is given.
    _titleMenu->place(pictureBottom, viewHeight);
    // Without the font or the skin there is nothing legible to draw; the keys still work.
    const zeph::Texture* skin = _overlay->skin.texture();
    if (_overlay->font->glyphCount() == 0 || !skin || !skin->isValid()) return;
    _titleMenu->render(_game->renderer());
}

void ScreenState::_draw()
{
    zeph::Renderer* renderer = _game->renderer();
    // Whole pixels per unit in any window; the picture sits in the middle of a taller view.
    const zeph::Window::Size size = _game->window()->size(); // one question to the X server
    const zeph::PixelViewport view = zeph::fitPixelViewport(size.width, size.height);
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
    const float pictureBottom = float((view.viewHeight - 360) / 2);
    const std::string question = _showsTitle ? _titleMenu->question() : std::string();
    if (!question.empty())
        _drawOutlined(question, pictureBottom + promptBaseline);
    else if (promptShown() && !(_showsTitle && _titleMenu->page()))
        // A page over the title has keys of its own: the call to start would mislead there.
        _drawOutlined(prompt, pictureBottom + promptBaseline);
    if (_showsTitle) _drawTitleMenu(pictureBottom, _camera.viewBox().max().y());
    _overlay->overlay.renderCorner(renderer, _camera.viewBox().max().y(), _game->note());
    _game->showFrame(view, _camera.transform());
}
