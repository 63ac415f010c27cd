#pragma once
// A full-screen picture: the title, with its menu, or the credits, which wait for Space.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game_state.h"
#include "menu.h"
#include "controls_page.h"
#include "options_page.h"
#include "saved_run.h"
#include "sound_player.h"
#include "title_menu.h"
#include "zeph/ec/entity_manager.h"
#include "zeph/ec/sprite.h"
#include "zeph/ec/sprite_component.h"
#include "zeph/render_gl2/orthographic_camera.h"
#include "zeph/sys_sdl2/input_manager.h"

class Game;
struct OverlayAssets;
namespace zeph {
class LoaderManager;
} // namespace zeph

class ScreenState final : public GameState {
public:
    explicit ScreenState(Game* game);
    ~ScreenState();
    ScreenState(const ScreenState&) = delete;
    ScreenState& operator=(const ScreenState&) = delete;

    void initialize() override;
    void shutdown() override;
    void run() override;
    void quit() override;

    // Shows the picture at path (relative to the data directory) from now on. The splash is
    // the title and has the menu; any other picture (the credits) has none, and leaving it
    // clears the saved run, which the boss's fall has completed.
    void setImage(const std::string& path);
    bool showsTitle() const { return _showsTitle; }

    // The title menu's pages (options, controls), each a row of it; none until given.
    void setPages(TitleMenu::Pages pages);
    const TitleMenu& titleMenu() const { return *_titleMenu; }
    // A key event, for an open page of the menu first; true for one it took.
    bool handleKey(const SDL_KeyboardEvent& key) override;

    // The first picture shown.
    static constexpr const char* splashPicture = "splash.png";
    // Asks the loader's worker for it and the notes' skin before there is a window, so they
    // are decoded while the window and its GL context are made, the start's longest wait.
    static void requestFirstPictures(zeph::LoaderManager& loader);

    const zeph::EntityRef& entity() const { return _entity; }
    const ScreenTheme& theme() const { return _theme; }
    // While a note shows, the screen wakes this often to take it away in time.
    static constexpr int noteWakeMs = 100;

    // Blocks until events arrive and dispatches them: the system module's wait unless a test
    // gives its own event source.
    void setEventWait(std::function<void()> wait) { _eventWait = std::move(wait); }
    // The clock the prompt blinks by: the system module's unless a test gives its own.
    void setClock(std::function<uint64_t()> clock) { _clock = std::move(clock); }

    // The call to start, under the picture; it shows for one half-period and hides for the next.
    // On the title, Space, A and Start are ok on the menu, whose cursor starts on the entry
    // that plays (Continue for a saved run, else Start); on the credits they start a new run.
    static constexpr const char* prompt = "Press Space, A or Start"; // the keyboard and the gamepad
    static constexpr uint64_t promptBlinkNs = 500000000;
    static constexpr float promptBaseline = 18; // above the picture's bottom edge, on the art grid
    bool promptShown() const { return (_now() / promptBlinkNs) % 2 == 0; }

private:
    void _draw();
    // Places the title's menu for the view and draws it over the picture, font and skin allowing.
    void _drawTitleMenu(float pictureBottom, float viewHeight);
    // A line light on a ring of ink, centred, its pen line at y.
    void _drawOutlined(const std::string& text, float y);
    // Leaves for the battle screen, which plays the saved run or a new one.
    void _play(bool resume);
    uint64_t _now() const;
    // Milliseconds until the prompt next appears or goes, at least 1.
    int _msToBlink() const;

    Game* _game;
    zeph::EntityManager _entities;
    zeph::SpriteComponentManager _sprites;
    bool _running = false;
    zeph::OrthographicCamera _camera;
    std::unique_ptr<zeph::Sprite> _sprite;
    zeph::EntityRef _entity;
    zeph::InputManager _inputs;
    MenuInputs _menuInputs{};
    std::unique_ptr<OverlayAssets> _overlay;
    std::unique_ptr<OptionsPage> _optionsPage; // both before the title menu, which opens them
    std::unique_ptr<ControlsPage> _controlsPage;
    std::unique_ptr<TitleMenu> _titleMenu;
    bool _showsTitle = true;
    // The run the title found saved when it began to show.
    std::optional<SavedRun> _saved;
    SoundSet _menuSounds; // by MenuCue, the battle's own
    bool _menuSoundsLoaded = false;
    std::function<void()> _eventWait;
    std::function<uint64_t()> _clock;
    ScreenTheme _theme;
};
