#pragma once
// The battle screen: loads the battle's assets once, builds the scene of each battle, steps
// the battle clock, routes the keys to the boss's command menus and draws the frame.
#include <json/value.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "zeph/core/math.h"
#include "zeph/core/signal.h"
#include "zeph/ec/entity.h"
#include "zeph/ec/entity_manager.h"
#include "zeph/ec/sprite_component.h"
#include "zeph/render_gl2/orthographic_camera.h"
#include "zeph/render_gl2/pixel_viewport.h"
#include "zeph/sys_sdl2/input_manager.h"
#include "zeph/sys_sdl2/tick_loop.h"

#include "animation.h"
#include "animation_component.h"
#include "battle.h"
#include "battle_events.h"
#include "battle_help.h"
#include "controls_page.h"
#include "game_state.h"
#include "knowledge.h"
#include "menu.h"
#include "options_page.h"
#include "pause_menu.h"
#include "rules.h"
#include "saved_run.h"
#include "sound_player.h"
#include "text_component.h"

class Campaign;
class Game;
class Font;
class Frame;
class NoteOverlay;
struct Music;
struct Sound;

// BattleEnding: the battle is decided; its last messages and falls are still being shown.
enum BattleState : unsigned { TurnsRunning = 0, AwaitingCommand = 1, BattleOver = 2, BattleEnding = 3 };

class MainState : public GameState, public BattleEvents {
public:
    explicit MainState(Game* game);
    ~MainState();
    MainState(const MainState&) = delete;
    MainState& operator=(const MainState&) = delete;

    void initialize() override;
    void shutdown() override;
    bool isInitialized() const { return _initialized; }
    // Loads the screen first if nothing did. Plays a new run from the first battle, or the run
    // continueRun() gave; each battle is saved as it begins (Game::runFile()), so a run left
    // by any way, the window's close included, is taken up again at that battle's start.
    void run() override;
    void quit() override;
    // What the next run() plays: a new run, the heroes keeping what they learnt this session;
    // or a saved run, at the start of the battle it was left in, with what the heroes knew there.
    void startNewRun() { _resumeLevel = 0; }
    void continueRun(const SavedRun& run);
    // The level the next run() takes a saved run up at; 0 for a new run.
    unsigned resumeLevel() const { return _resumeLevel; }
    // Keys go to the pause menu's open page first.
    bool handleKey(const SDL_KeyboardEvent& key) override;

    // What the battle asks of its screen.
    void addMessage(const std::string& text) override;
    void showHit(unsigned target, unsigned amount) override;
    void showDeath(unsigned target) override;
    void showRevive(unsigned target) override;
    void playSound(BattleSound sound) override;
    void bossTransformed(unsigned phase) override;
    void bossElementChanged(unsigned element) override;
    void heroActs(unsigned hero, unsigned spell, unsigned target) override;
    void showCredits() override;
    // Minions stand beside the boss in summoning order with their HP under them; each hero's
    // row of the panel shows the statuses it suffers.
    void minionAdded(unsigned index, const Minion& minion) override;
    void minionHit(unsigned index, unsigned amount) override;
    void minionChanged(unsigned index, const Minion& minion) override;
    void minionRemoved(unsigned index) override;
    void statusSet(unsigned hero, unsigned status) override;
    void statusCleared(unsigned hero, unsigned status) override;

    BattleState state() const { return _state; }
    // Stands still while the window is in the background: no clock, no animation, no music.
    bool paused() const { return _paused; }
    static constexpr int pausedWaitMs = 50;
    // The pause menu holds the battle as the background does, and runs at full speed.
    const PauseMenu& pauseMenu() const { return *_pauseMenu; }
    Battle* battle() const { return _battle.get(); }

private:
    friend struct MainStateProbe; // tests look inside

    // The steps of initialize(), in order.
    void _loadRules();
    // The settings' difficulty over the loaded rules, unless it is the one applied already.
    void _applyDifficulty();
    void _setUpLoop();
    void _mapInputs();
    // Binds the keys as the player's settings have them, afresh.
    void _mapKeys();
    void _loadAssets();
    void _buildAnimations();
    void _buildFrames();
    void _buildMenus();

    // The loop: one frame of it, and the battle's turn step within it.
    void startBattle(unsigned level);
    void updateFrame();
    void turnTick();
    // Ends a decided battle once its last words are dismissed and its last fall was seen.
    void _finishEnding();
    // Queues the credits if the boss fell and they are not queued yet.
    void _queueCredits();
    // The campaign's next battle, with the card of its party after the first (and of the run
    // taken up, when it is resumed), saved as the run's place.
    void _nextBattle(Campaign& campaign, bool resumed);
    // A card naming the level of the party that has just arrived, or of the run taken up.
    void _announceParty(unsigned level, bool resumed = false);

    // The HUD, the menu entry states, the message box and the view.
    void updateHud();
    // Shows or hides the target and continue markers for this frame.
    void _placeMarkers();
    void updateMenuStates();
    void layoutMessage();
    // Sizes a box of the message box's width for a text and hangs it from the top of the view;
    // returns the pen line of the text's first line.
    float _hangFromTop(Frame& frame, const std::string& text);
    // The entry the top menu highlights, by what it stands for.
    HelpEntry _helpEntry() const;
    // Rewrites the help line when the highlighted entry or what the battle allows has changed.
    void _updateHelp();
    void updateViewport();
    // The viewport and view box for a window of w x h pixels.
    void _setViewport(int w, int h);
    // Moves what hangs from the top of the view when the view's height changes in a battle.
    void _followViewHeight(float oldHeight, float newHeight);
    void _updatePause();
    // The battle stands still: in the background, or with the pause menu open.
    bool _still() const { return _paused || _pauseMenu->isOpen(); }
    // Holds the battle's sound while it stands still, and lets it go again.
    void _holdSound();
    // P, the gamepad's Back, and Escape when nothing else takes it (escapeFree) open the pause
    // menu; inside it, the menu's keys and P or Back again.
    void _pauseKeys(bool escapeFree);
    // Leaves the battle for the title, taking its messages and menus along.
    // Forgets what a battle was showing or waiting on: messages, the party card, the fall's
    // hold and credits asked for.
    void _clearBattleShow();
    void _returnToTitle();
    // The height of the view, read from the camera when a position is computed.
    float _viewHeight() const;

    // The command menus.
    void openSubmenu(Menu* sub, Menu* parent, unsigned row);
    void confirmCommand();
    void popMenu();
    void popMessage();
    // The width a message (or the help line) is wrapped to, inside the box's insets.
    static unsigned _messageWidth();

    // Scene pieces.
    zeph::Sprite loadSprite(const std::string& file, unsigned hTiles, unsigned vTiles);
    zeph::EntityRef createCharacter(zeph::Sprite* sprite, const zeph::Vector3& position,
                                    const zeph::Vector2& scale, const char* name);
    zeph::EntityRef createSprite(zeph::Sprite* sprite, const zeph::Vector3& position, const char* name);
    zeph::EntityRef createHealthBar(const zeph::Vector3& position, float fraction);
    zeph::EntityRef createText(const std::string& text, const zeph::Vector3& position,
                               const zeph::Vector4& color, zeph::EntityRef parent = zeph::EntityRef());
    zeph::EntityRef createFloatingText(const std::string& text, const zeph::Vector3& position,
                                       const zeph::Vector4& color);
    // Text ringed by the layout's outline: copies in the outline colour just behind it.
    zeph::EntityRef createOutlinedText(const std::string& text, const zeph::Vector3& position,
                                       const zeph::Vector4& color);
    // Each HP value on its bar, when the player asks for them.
    void _renderHpNumbers(zeph::Renderer* renderer) const;
    // How long the front message takes to type out at the player's text speed (0: shown
    // whole), and how much of it shows now.
    uint64_t _typingNs() const;
    size_t _typedChars() const;
    // A hit number rising from a point.
    void _showHitNumber(unsigned amount, const zeph::Vector3& position);
    // A struck character shakes and flashes, unless it is already moving or blinking.
    void _react(zeph::EntityRef character);
    // A spell's burst in its element (Element ids) over a target (numbered as the battle does).
    void _showSpell(unsigned element, unsigned target);
    // The figure a battle target stands for: a hero, the boss, a minion; empty for none.
    zeph::EntityRef _bodyOf(unsigned target) const;
    // The boss's element under its bars.
    void _showBossElement(unsigned element);
    // A hero's HP on the bars' common scale, the toughest hero's starting HP; a party that
    // starts without any HP gets empty bars rather than a division by zero.
    float _heroFraction(unsigned hp) const { return _maxHeroHp ? float(hp) / float(_maxHeroHp) : 0.0f; }
    // Ends the death blink of every fallen character at once, on its tomb.
    void _settleFallen();

    struct MinionView {
        zeph::EntityRef body;
        zeph::EntityRef hp;
    };
    // Centres a minion's HP number under its picture.
    void _placeMinionNumber(MinionView& view);
    // Where the minion at a place of the list stands (its right edge: the picture is mirrored).
    zeph::Vector3 _minionPlace(unsigned place) const;
    // Puts every minion shown at its place in the list, each with its HP number under it.
    void _placeMinions();

    // The curse menu's rows: the label, the curse it casts, and whether it asks for a hero first.
    struct CurseRow {
        const char* label;
        unsigned curse;
        bool targeted;
    };
    static constexpr std::array<CurseRow, 7> _curseRows{{{"Storm", Curse::Storm, false},
                                                         {"Strike", Curse::Strike, true},
                                                         {"Crippling strike", Curse::Cripple, true},
                                                         {"Soul drain", Curse::Drain, true},
                                                         {"Vorpal sword", Curse::Vorpal, true},
                                                         {"Mud pit", Curse::Mud, false},
                                                         {"Dispel magic", Curse::Dispel, true}}};
    // The summoning curse of each row of the summon menu: sprites, tomberry, mageling.
    static constexpr std::array<unsigned, 3> _summonOfRow{Curse::Sprites, Curse::Tomberry, Curse::Mageling};
    // The element menu's rows, also the boss's element as shown under its bars.
    static constexpr std::array<const char*, Element::Count> _elementLabels{"None", "Fire", "Ice", "Thunder", "Acid"};

    // The engine pieces the screen runs on.
    Game* _game;
    zeph::EntityManager _entities;
    zeph::SpriteComponentManager _sprites;
    TextComponentManager _texts;
    AnimationComponentManager _anims;
    zeph::InputManager _inputs;
    zeph::Connection _resizeConnection;
    zeph::Connection _backgroundConnection;
    bool _paused = false;
    bool _soundHeld = false;
    zeph::OrthographicCamera _camera;
    // The window rectangle and view the frames are drawn for, as _setViewport last set them.
    zeph::PixelViewport _view;
    zeph::TickLoop _loop;
    bool _initialized = false;
    bool _running = false;
    uint64_t _fpsStart = 0;
    uint32_t _fpsCount = 0;
    MenuInputs _menuInputs{};  // down, up, ok, cancel: the block every menu reads
    zeph::Input* _debugInput = nullptr;
    zeph::Input* _pauseInput = nullptr;
    zeph::Input* _escapeInput = nullptr;

    // Assets, loaded once by initialize().
    zeph::Texture* _fontTexture = nullptr;
    std::unique_ptr<Font> _font;
    std::unique_ptr<NoteOverlay> _overlay;
    std::array<Music*, 3> _bossMusic{};
    Sound* _hitSound = nullptr;
    Sound* _spellSound = nullptr;
    Sound* _healSound = nullptr;
    Sound* _heroDeathSound = nullptr;
    Sound* _bossDeathSound = nullptr;
    Sound* _victorySound = nullptr;
    SoundSet _actionSounds; // the battle's sounds from CurseBolt on, in their order
    SoundSet _menuSounds;   // by MenuCue
    zeph::Sprite _bgSprite;
    zeph::Sprite _healthEmptySprite;
    zeph::Sprite _healthFullSprite;
    zeph::Sprite _frameSprite;
    std::array<zeph::Sprite, 3> _bossSprites;
    std::array<zeph::Sprite, 4> _heroSprites;
    zeph::Sprite _tombSprite;
    zeph::Sprite _statusSprite;                  // 3 x 1 tiles: slowed, crippled, mute
    zeph::Sprite _markerSprite;
    zeph::Sprite _spellSprite;                   // 5 x 1 tiles: one burst per element
    std::array<zeph::Sprite, 3> _minionSprites;  // by minion kind
    // The animations each play starts from a copy of.
    std::unique_ptr<MoveAnim> _floatAnim;
    std::unique_ptr<Sequence> _phase2Anim;
    std::unique_ptr<Sequence> _phase3Anim;
    std::unique_ptr<Sequence> _stepAnim;
    std::unique_ptr<MoveAnim> _spellAnim;

    // The scene of the current battle, built by startBattle().
    zeph::EntityRef _bgEntity;
    zeph::EntityRef _bossEntity;
    std::array<zeph::EntityRef, 3> _bossBars;
    zeph::EntityRef _bossElementText;
    // Over the hero the open target menu points at; at the foot of a waiting message.
    zeph::EntityRef _targetMarker;
    zeph::EntityRef _continueMarker;
    uint64_t _markerNs = 0;
    std::array<zeph::EntityRef, 4> _heroEntities;
    std::array<zeph::EntityRef, 4> _heroBars;
    std::array<std::array<zeph::EntityRef, 3>, 4> _statusEntities;  // per hero, per status
    std::vector<MinionView> _minionViews;  // in the battle's order
    std::array<zeph::Vector3, 5> _damageAnchors;

    // Menus and messages.
    std::unique_ptr<Frame> _hudFrame;
    std::deque<std::string> _messages;
    uint64_t _messageNs = 0; // battle time the front message has been shown
    std::unique_ptr<Frame> _messageFrame;
    float _messageTextY = 0;
    // The help line for the top menu's highlighted entry, in the message box's place, and what
    // it was written for (no menu: to be rewritten).
    std::unique_ptr<Frame> _helpFrame;
    std::string _helpText;
    float _helpTextY = 0;
    const Menu* _helpMenu = nullptr;
    unsigned _helpRow = 0;
    std::vector<Menu*> _menuStack;
    std::unique_ptr<Menu> _rootMenu;
    std::unique_ptr<Menu> _elementMenu;
    std::unique_ptr<Menu> _curseMenu;
    std::unique_ptr<Menu> _targetMenu;
    std::unique_ptr<Menu> _summonMenu;
    std::unique_ptr<OptionsPage> _optionsPage; // before the pause menu, which opens it
    std::unique_ptr<ControlsPage> _controlsPage;
    std::unique_ptr<PauseMenu> _pauseMenu;

    // The battle and what outlives it.
    Rules _rules;
    std::unique_ptr<Rules> _loadedRules; // as read, before any difficulty
    std::string _rulesDifficulty;        // the one _rules have, empty before the first
    Knowledge _knowledge{};
    unsigned _resumeLevel = 0;
    std::unique_ptr<Battle> _battle;
    BattleState _state = TurnsRunning;
    uint32_t _maxHeroHp = 0;
    // The boss fell: the credits follow once the battle's end has been shown.
    bool _creditsPending = false;
    // Battle time left before a fall counts as seen, and before the party's card goes.
    uint64_t _fallHoldNs = 0;
    uint64_t _partyCardNs = 0;
    std::string _partyCard;
};
