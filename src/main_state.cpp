// Construction, one-time set-up and the scene of each battle.
#include "main_state.h"

#include <GL/glew.h>
#include <SDL_scancode.h>

#include <algorithm>
#include <utility>

#include "zeph/core/assert.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/render_gl2/texture.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/utils/json_loader.h"
#include "zeph/sys_sdl2/window.h"
#include "zeph/utils/loader.h"

#include "battle_layout.h"
#include "difficulty.h"
#include "font.h"
#include "frame.h"
#include "game.h"
#include "note_overlay.h"
#include "sound_player.h"

using zeph::EntityRef;
using zeph::Sprite;
using zeph::Transform;
using zeph::Vector2;
using zeph::Vector3;
using zeph::Vector4;

namespace {

// One sixtieth of a second in nanoseconds, rounded down.
constexpr uint64_t frameNs = 16666666;
constexpr unsigned spriteTextureFlags = zeph::Texture::ClampS | zeph::Texture::ClampT; // nearest filtering
constexpr unsigned fontTextureFlags = 0;                                               // nearest filtering, repeat

Transform translation(const Vector3& v)
{
    Transform t = Transform::Identity();
    t.translate(v);
    return t;
}

} // namespace

MainState::MainState(Game* game)
    : _game(game),
      _entities(game->log(), 1024),
      _sprites(game->renderer(), 1024),
      _inputs(game->sys()),
      _loop(game->sys()),
      _rules(game->log())
{
    // The anchors stay at zero until startBattle() computes them from the height of the view.
    for (auto& a : _damageAnchors) a = Vector3::Zero();
}

// Defined here because the header only forward-declares Font, Frame and NoteOverlay, and
// destroying a unique_ptr needs the complete type.
MainState::~MainState() = default;

float MainState::_viewHeight() const
{
    return _camera.viewBox().max().y();
}

// The order of the steps matters: the menus take the inputs' block, and the animations, frames and
// menus use the font and sprites that _loadAssets() fills in. The rules come last, with the
// difficulty applied once they are read.
void MainState::initialize()
{
    ZEPH_ASSERT(!_initialized);
    _setUpLoop();
    // The view height must be known before anything is placed.
    _resizeConnection = _game->window()->onWindowEvent.connect([this] { updateViewport(); });
    _backgroundConnection = _game->window()->onBackgroundChanged.connect([this] { _updatePause(); });
    updateViewport();
    _mapInputs();
    _loadAssets();
    _buildAnimations();
    _buildFrames();
    _buildMenus();
    _loadRules();
    // Copied before a difficulty touches the rules, so that a later change of difficulty can start
    // again from the numbers as loaded.
    _loadedRules = std::make_unique<Rules>(_rules);
    _applyDifficulty();
    _initialized = true;
}

void MainState::_applyDifficulty()
{
    // The player's difficulty scales the rules' numbers, as vorn-sim's --difficulty does; a
    // new one takes over from the rules as loaded, at the start of a battle.
    const Difficulty* difficulty = findDifficulty(_game->settings().difficulty);
    // A name in the settings that matches no difficulty plays as the normal one.
    if (!difficulty) difficulty = &normalDifficulty();
    if (_rulesDifficulty == difficulty->name) return;
    // Scaling must not pile up: a number of 100 doubled by one difficulty has to be 100 again, not
    // 200, before the next one scales it. On the first call the name is still empty and _rules are
    // as loaded, so nothing needs restoring.
    if (!_rulesDifficulty.empty()) _rules = *_loadedRules;
    _rulesDifficulty = difficulty->name;
    _game->log().info("Difficulty: ", difficulty->name);
    difficulty->apply(_rules);
}

void MainState::_loadRules()
{
    // A file that failed to read or parse is already reported; one of the wrong shape is
    // refused here, as vorn-sim refuses it. Either way the built-in rules are kept.
    const auto loader = _game->sys()->loader().load<zeph::JsonLoader>("rules.json");
    if (!loader) return;
    // The error and the value are read only after the wait, when the load has finished.
    loader->wait();
    if (!loader->error().empty()) return;
    if (const std::string problem = rulesDocumentProblem(loader->value()); !problem.empty()) {
        _game->log().error("rules file 'rules.json' ", problem, "; the built-in rules are used.");
        return;
    }
    _rules.load(loader->value());
}

void MainState::_setUpLoop()
{
    _loop.reset();
    // A tick is as long as a frame. The longest frame allowed is three of them, 49999998 ns, and
    // the margin is half of one, 8333333 ns.
    _loop.setTickDuration(frameNs);
    _loop.setFrameDuration(frameNs);
    _loop.setMaxFrameDuration(3 * frameNs);
    _loop.setFrameMargin(frameNs / 2);
}

void MainState::_mapInputs()
{
    // The four menu actions first, then the debug key, the pause and Escape; the keys follow
    // the settings, the gamepad's buttons are fixed.
    _menuInputs.up = _inputs.addInput("up");
    _menuInputs.down = _inputs.addInput("down");
    _menuInputs.ok = _inputs.addInput("ok");
    _menuInputs.cancel = _inputs.addInput("cancel");
    _debugInput = _inputs.addInput("Debug");
    _pauseInput = _inputs.addInput("pause");
    // Escape is also cancel; alone, it pauses only when no menu or message takes it.
    _escapeInput = _inputs.addInput("escape");
    // The inputs must exist by now, since the keys are mapped onto the pointers stored above.
    _mapKeys();
    // Gamepads: the d-pad (and the left stick, which stands for it) like the arrows, South
    // like Return and Space, East like Escape; Back and Start pause, as on most pads' games.
    const std::pair<zeph::Input*, int> buttons[] = {
        {_menuInputs.up, SDL_CONTROLLER_BUTTON_DPAD_UP},       {_menuInputs.down, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        {_menuInputs.ok, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},    {_menuInputs.ok, SDL_CONTROLLER_BUTTON_A},
        {_menuInputs.cancel, SDL_CONTROLLER_BUTTON_DPAD_LEFT}, {_menuInputs.cancel, SDL_CONTROLLER_BUTTON_B},
        {_pauseInput, SDL_CONTROLLER_BUTTON_BACK},             {_pauseInput, SDL_CONTROLLER_BUTTON_START},
    };
    // Mapped once: _mapKeys(), which runs again whenever the player changes a key, deals with scan
    // codes and leaves the buttons to this loop.
    for (const auto& [input, button] : buttons) _inputs.mapControllerButton(input, button);
}

void MainState::_mapKeys()
{
    // Without this, a key taken off an action would go on working after a change. It drops the
    // debug key and Escape too, which is why both are mapped again below although the player's
    // bindings do not hold them.
    _inputs.clearScanCodes();
    const KeyBindings& keys = _game->settings().keys;
    const std::pair<zeph::Input*, KeyAction> actions[] = {
        {_menuInputs.up, KeyAction::Up},         {_menuInputs.down, KeyAction::Down}, {_menuInputs.ok, KeyAction::Ok},
        {_menuInputs.cancel, KeyAction::Cancel}, {_pauseInput, KeyAction::Pause},
    };
    for (const auto& [input, action] : actions)
        for (const SDL_Scancode key : keys.keysOf(action)) _inputs.mapScanCode(input, key);
    _inputs.mapScanCode(_debugInput, debugKey().key);
    _inputs.mapScanCode(_escapeInput, SDL_SCANCODE_ESCAPE);
}

// Before initialize() there is no pause menu, and the key is reported as not handled.
bool MainState::handleKey(const SDL_KeyboardEvent& key) { return _pauseMenu && _pauseMenu->handleKey(key); }

void MainState::_loadAssets()
{
    // Font.
    zeph::Renderer* renderer = _game->renderer();
    const Json::Value& fontJson = _game->sys()->loader().loadJson(fontDescriptionFile);
    // jsoncpp throws when an array is indexed by name or an object is read as a string, so both
    // shapes are tested first. A description without a usable "file" ends up as an empty name for
    // loadTexture().
    const Json::Value& file = fontJson.isObject() ? fontJson["file"] : Json::Value::nullSingleton();
    _fontTexture = renderer->loadTexture(file.isString() ? file.asString() : std::string(), fontTextureFlags);
    _font = std::make_unique<Font>(fontJson, _fontTexture, _game->log());
    _font->_firstLineOffset = layout.firstLineOffset;

    // Sprites.
    _bgSprite = loadSprite("bg.png", 1, 1);
    _healthEmptySprite = loadSprite("health_bar_empty.png", 1, 1);
    _healthFullSprite = loadSprite("health_bar_full.png", 1, 1);
    _frameSprite = loadSprite("menu.png", 3, 3);
    // The index is the boss's form: each battle starts with 0, and the transformations built in
    // _buildAnimations() switch to 1 and 2.
    _bossSprites[0] = loadSprite("BigBoss1.png", 1, 1);
    _bossSprites[1] = loadSprite("BigBoss2.png", 1, 1);
    _bossSprites[2] = loadSprite("BigBoss3.png", 1, 1);
    _heroSprites[0] = loadSprite("GTP.png", 1, 1);
    _heroSprites[1] = loadSprite("MB.png", 1, 1);
    _heroSprites[2] = loadSprite("MN.png", 1, 1);
    _heroSprites[3] = loadSprite("Ninja.png", 1, 1);
    _tombSprite = loadSprite("tomb.png", 1, 1);
    // Tile k is the icon of status k; startBattle() picks the tile by the status number.
    _statusSprite = loadSprite("status.png", 3, 1);
    _markerSprite = loadSprite("marker.png", 1, 1);
    // The sheet is cut into as many columns as there are elements, so a new element needs a wider
    // picture as well.
    _spellSprite = loadSprite("spells.png", Element::Count, 1);
    _minionSprites[MinionKind::Sprites] = loadSprite("minion_sprites.png", 1, 1);
    _minionSprites[MinionKind::Mageling] = loadSprite("minion_mageling.png", 1, 1);
    _minionSprites[MinionKind::Tomberry] = loadSprite("minion_tomberry.png", 1, 1);

    // Music and sounds.
    SoundPlayer* sound = _game->soundPlayer();
    // The renderer and the JSON loader take bare file names here, while the sound player is given
    // full paths below the data directory.
    auto dataFile = [this](const char* name) { return (_game->dataPath() / name).string(); };
    _bossMusic[0] = sound->loadMusic(dataFile("music1.ogg"));
    _bossMusic[1] = sound->loadMusic(dataFile("music2.ogg"));
    _bossMusic[2] = sound->loadMusic(dataFile("music3.ogg"));
    _hitSound = sound->loadSound(dataFile("hit.ogg"));
    _spellSound = sound->loadSound(dataFile("spell.ogg"));
    _healSound = sound->loadSound(dataFile("heal.ogg"));
    _heroDeathSound = sound->loadSound(dataFile("death_pc.ogg"));
    _bossDeathSound = sound->loadSound(dataFile("death_boss.ogg"));
    _victorySound = sound->loadSound(dataFile("boss_victory.ogg"));
    // The position in this list is how a sound is found again, so it must keep the order of the
    // battle's sounds from CurseBolt on.
    _actionSounds.load(sound, _game->dataPath(),
                       {"curse_bolt.ogg", "curse_doom.ogg", "curse_hex.ogg", "switch.ogg", "summon_sprites.ogg",
                        "summon_mageling.ogg", "summon_tomberry.ogg"});
    // The menus play these by the numeric value of their cue, so the list must stay in the order
    // of MenuCue.
    _menuSounds.load(sound, _game->dataPath(), {"menu_move.ogg", "menu_confirm.ogg", "menu_cancel.ogg", "menu_refuse.ogg"});
}

void MainState::_buildAnimations()
{
    _floatAnim = std::make_unique<MoveAnim>(layout.hitRiseNs, Vector3(0, layout.hitRise, 0), true);
    // A hit number removes itself when its rise is over, so nothing has to keep track of it. The
    // callback gets a raw entity and destroys it only if a reference to it is still valid.
    _floatAnim->onEnd = [](zeph::_Entity* entity) {
        EntityRef ref(entity);
        if (ref.isValid()) entity->manager->destroyEntity(ref);
    };
    // Builds the boss's change into form 1 or 2: it moves away, swaps its picture at the far end,
    // then moves back. Form 0 has no transformation and must not be passed, because the return
    // distance is looked up at form - 1; form 1 uses _bossSprites[1] and transformationBack[0].
    auto buildTransformation = [this](unsigned form) {
        auto seq = std::make_unique<Sequence>();
        const uint64_t step = layout.transformationStepNs;
        auto away = std::make_unique<MoveAnim>(step, Vector3(layout.transformationAway, 0, 0), true);
        // Looks the sprite component up when the move ends instead of keeping a pointer to it, and
        // does nothing if the entity has none.
        away->onEnd = [this, form](zeph::_Entity* entity) {
            if (zeph::SpriteComponent* sc = _sprites.get(EntityRef(entity))) sc->setSprite(&_bossSprites[form]);
        };
        seq->children.push_back(std::move(away));
        const float back = layout.transformationBack[form - 1];
        seq->children.push_back(std::make_unique<MoveAnim>(step, Vector3(back, 0, 0), true));
        return seq;
    };
    _phase2Anim = buildTransformation(1);
    _phase3Anim = buildTransformation(2);
    _spellAnim = std::make_unique<MoveAnim>(layout.spellNs, Vector3(0, layout.spellRise, 0), true);
    _spellAnim->onEnd = _floatAnim->onEnd; // the burst goes when it has risen
    // Two equal and opposite moves, so a hero is back on its spot after twice heroStepNs.
    _stepAnim = std::make_unique<Sequence>();
    _stepAnim->children.push_back(std::make_unique<MoveAnim>(layout.heroStepNs, Vector3(-layout.heroStep, 0, 0), true));
    _stepAnim->children.push_back(std::make_unique<MoveAnim>(layout.heroStepNs, Vector3(layout.heroStep, 0, 0), true));
}

void MainState::_buildFrames()
{
    _overlay = std::make_unique<NoteOverlay>(_font.get(), &_frameSprite);
    _hudFrame = std::make_unique<Frame>(&_frameSprite, Vector2(layout.viewWidth, layout.panelHeight));
    _hudFrame->position = Vector3(0, 0, layout.panelZ);
    // The box reaches from messageLeft to the right screen margin. Its height is 0 for now, as it
    // depends on the text shown.
    _messageFrame = std::make_unique<Frame>(&_frameSprite,
                                            Vector2(layout.viewWidth - layout.screenMargin - layout.messageLeft, 0));
    _messageFrame->position = Vector3(layout.messageLeft, 0, layout.messageZ);
    // The help line takes the message box's place, free while the menus are open.
    _helpFrame = std::make_unique<Frame>(*_messageFrame);
}

void MainState::_buildMenus()
{
    auto pop = [this] { popMenu(); };
    auto confirm = [this] { confirmCommand(); };
    // The root menu gets an empty cancel action, unlike the others, which pop themselves: there is
    // no menu below it to return to.
    _rootMenu = std::make_unique<Menu>(&_frameSprite, _font.get(), &_menuInputs, Menu::Action(), Vector2(0, 0));
    _elementMenu = std::make_unique<Menu>(&_frameSprite, _font.get(), &_menuInputs, pop, Vector2(0, 0));
    _curseMenu = std::make_unique<Menu>(&_frameSprite, _font.get(), &_menuInputs, pop, Vector2(0, 0));
    _targetMenu = std::make_unique<Menu>(&_frameSprite, _font.get(), &_menuInputs, pop, Vector2(0, 0));
    _summonMenu = std::make_unique<Menu>(&_frameSprite, _font.get(), &_menuInputs, pop, Vector2(0, 0));
    // Makes the action of an entry that opens a submenu. The row is fixed when the action is made,
    // so it must be the entry's own place in the parent menu.
    auto opener = [this](Menu* sub, Menu* parent, unsigned row) {
        return [this, sub, parent, row] { openSubmenu(sub, parent, row); };
    };
    // The cursor also rests on a disabled entry, whose help line says why it is disabled.
    for (Menu* menu : {_rootMenu.get(), _elementMenu.get(), _curseMenu.get(), _targetMenu.get(), _summonMenu.get()}) {
        menu->setCue([this](MenuCue cue) { _menuSounds.play(static_cast<size_t>(cue)); });
        menu->setDisabledSelectable(true);
    }

    // Both pages are built before the pause menu, which is handed plain pointers to them and does
    // not own them.
    _optionsPage = std::make_unique<OptionsPage>(_game, _font.get(), &_frameSprite);
    _optionsPage->setCue([this](MenuCue cue) { _menuSounds.play(static_cast<size_t>(cue)); });
    // A new key works at once, in the menus and for the keys every screen shares.
    _controlsPage = std::make_unique<ControlsPage>(
        &_frameSprite, _font.get(), &_menuInputs, [this] { return _game->settings().keys; },
        [this](const KeyBindings& keys) {
            // The settings are changed first because _mapKeys() reads the bindings back from them.
            _game->setKeyBindings(keys);
            _mapKeys();
        });
    _controlsPage->setCue([this](MenuCue cue) { _menuSounds.play(static_cast<size_t>(cue)); });
    // Quit ends the game as closing the window does.
    _pauseMenu = std::make_unique<PauseMenu>(
        &_frameSprite, _font.get(), &_menuInputs, [this] { _holdSound(); }, [this] { _returnToTitle(); },
        [this] { _game->quit(); }, PauseMenu::Pages{{"Options", _optionsPage.get()}, {"Controls", _controlsPage.get()}});
    _pauseMenu->setCue([this](MenuCue cue) { _menuSounds.play(static_cast<size_t>(cue)); });

    Menu* root = _rootMenu.get();
    Menu* curse = _curseMenu.get();
    Menu* target = _targetMenu.get();
    // The numbers 0 to 3 repeat the order of these four calls; moving an entry means renumbering
    // it.
    root->addEntry("Attack", Enabled, opener(target, root, 0));
    root->addEntry("Switch", Enabled, opener(_elementMenu.get(), root, 1));
    root->addEntry("Curse", Enabled, opener(curse, root, 2));
    root->addEntry("Summon", Enabled, opener(_summonMenu.get(), root, 3));
    root->layout();
    root->setPosition(Vector3(0, 0, 0));
    // Read after layout(), once the labels have been measured. The submenus use it as their left
    // edge and so stand right beside the root menu.
    const float w = float(root->width());

    // One row per element, in the order of the labels that also name the boss's element under its
    // bars.
    for (const char* label : _elementLabels) _elementMenu->addEntry(label, Enabled, confirm);
    _elementMenu->layout();
    _elementMenu->setPosition(Vector3(w, layout.subMenuBottom, layout.subMenuZ));

    for (unsigned row = 0; row < _curseRows.size(); ++row) {
        const CurseRow& c = _curseRows[row];
        // A targeted curse asks for a hero first, the others are confirmed at once: row 0, Storm,
        // confirms, while row 1, Strike, opens the target menu. Both branches are converted to
        // Menu::Action because two different lambdas have no common type for the conditional.
        curse->addEntry(c.label, Enabled, c.targeted ? Menu::Action(opener(target, curse, row)) : Menu::Action(confirm));
    }
    curse->layout();
    curse->setPosition(Vector3(w, layout.subMenuBottom, layout.subMenuZ));

    // Four blank rows, one per hero; startBattle() writes the names in and lays the menu out
    // again.
    for (int i = 0; i < 4; ++i) target->addEntry("", Enabled, confirm);
    target->layout();
    // It opens from Attack as well as from the curse menu, and shares that menu's corner, hence a
    // depth of its own.
    target->setPosition(Vector3(w, layout.subMenuBottom, layout.targetMenuZ));

    // The rows must keep the order of _summonOfRow, which turns a row back into its curse. The
    // minion pictures follow another order, that of MinionKind.
    for (const char* label : {"Sprites", "Tomberry", "Mageling"}) _summonMenu->addEntry(label, Enabled, confirm);
    _summonMenu->layout();
    _summonMenu->setPosition(Vector3(w, layout.subMenuBottom, layout.subMenuZ));
}

void MainState::shutdown()
{
    ZEPH_ASSERT(_initialized);
    SoundPlayer* sound = _game->soundPlayer();
    // The pointers are cleared as the music is released, so none is left pointing at a released
    // track.
    for (Music*& music : _bossMusic) {
        sound->releaseMusic(music);
        music = nullptr;
    }
    // The stack holds plain pointers to the menus, so it is emptied before the root menu is
    // destroyed.
    _menuStack.clear();
    _rootMenu.reset();
    // The window's signals call back into this object; they must not reach it once it has been
    // shut down.
    _resizeConnection.disconnect();
    _backgroundConnection.disconnect();
    _initialized = false;
}

zeph::Sprite MainState::loadSprite(const std::string& file, unsigned hTiles, unsigned vTiles)
{
    zeph::Texture* texture = _game->renderer()->loadTexture(file, spriteTextureFlags);
    // The box covers the whole picture, which is then cut into hTiles by vTiles tiles.
    return Sprite(texture, hTiles, vTiles, zeph::Box2(Vector2(0, 0), Vector2(1, 1)));
}

EntityRef MainState::createCharacter(Sprite* sprite, const Vector3& position, const Vector2& scale,
                                     const char* name)
{
    EntityRef entity = _entities.createEntity(_entities.root(), name);
    _sprites.addComponent(entity)->setSprite(sprite);
    Transform t = translation(position);
    // Scaling after the translation acts around the figure's own origin and leaves its position
    // alone. With a horizontal scale of -1 the picture is mirrored and extends to the left: placed
    // at x = 300, a picture 64 wide covers 236 to 300, which is why such figures are placed by
    // their right edge.
    t.scale(Vector3(scale.x(), scale.y(), 1));
    entity.setTransform(t);
    _anims.addComponent(entity);
    return entity;
}

EntityRef MainState::createSprite(Sprite* sprite, const Vector3& position, const char* name)
{
    return createCharacter(sprite, position, Vector2(1, 1), name);
}

// Returns the full part and not the bar as a whole, since that is the part that shrinks later. The
// fraction crops both parts: a hero who starts with 50 HP beside one with 200 gets a bar a quarter
// as long, filled to its end.
EntityRef MainState::createHealthBar(const Vector3& position, float fraction)
{
    const zeph::Box2 view(Vector2(0, 0), Vector2(fraction, 1));
    EntityRef bar = _entities.createEntity(_entities.root(), nullptr);
    bar.setTransform(translation(position));

    EntityRef empty = _entities.createEntity(bar, "healthEmpty");
    zeph::SpriteComponent* emptySprite = _sprites.addComponent(empty);
    emptySprite->setSprite(&_healthEmptySprite);
    emptySprite->setView(view);

    EntityRef full = _entities.createEntity(bar, "healthFull");
    zeph::SpriteComponent* fullSprite = _sprites.addComponent(full);
    fullSprite->setSprite(&_healthFullSprite);
    fullSprite->setView(view);
    // Slightly nearer than its empty twin, so that it is drawn over it.
    full.setTransform(translation(Vector3(0, 0, 0.01f)));
    return full;
}

EntityRef MainState::createText(const std::string& text, const Vector3& position, const Vector4& color,
                                EntityRef parent)
{
    // Without a valid parent the text hangs from the root; with one, its position is relative to
    // that parent.
    EntityRef entity = _entities.createEntity(parent.isValid() ? parent : _entities.root(), "text");
    TextComponent* component = _texts.addComponent(entity);
    component->setFont(_font.get());
    component->setText(text);
    component->setColor(color);
    entity.setTransform(translation(position));
    return entity;
}

EntityRef MainState::createFloatingText(const std::string& text, const Vector3& position,
                                        const Vector4& color)
{
    EntityRef entity = createOutlinedText(text, position, color);
    // Each number plays its own copy, since several can be rising at once, each at a different
    // point. The copy's end removes the number.
    _anims.addComponent(entity)->play(_floatAnim->clone());
    return entity;
}

EntityRef MainState::createOutlinedText(const std::string& text, const Vector3& position, const Vector4& color)
{
    EntityRef entity = createText(text, position, color);
    const Vector4 ink(layout.outlineColor[0], layout.outlineColor[1], layout.outlineColor[2], layout.outlineColor[3]);
    const float d = layout.outlineWidth;
    // The nine offsets without the middle one give eight copies, from (-d, -d) to (d, d). They are
    // children of the text and so move along with it, and the reference returned is the one in
    // front.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx != 0 || dy != 0) createText(text, Vector3(float(dx) * d, float(dy) * d, -0.001f), ink, entity);
    return entity;
}

void MainState::popMenu()
{
    // Popping with no menu open does nothing.
    if (!_menuStack.empty()) _menuStack.pop_back();
}

void MainState::startBattle(unsigned level)
{
    _game->log().info("Initialize main state.");

    // The previous battle's scene goes, floating numbers included.
    EntityRef root = _entities.root();
    // The first child is asked for anew each time, because the one just destroyed can no longer
    // lead to its sibling.
    for (EntityRef child = root.firstChild(); child.isValid(); child = root.firstChild())
        _entities.destroyEntity(child);
    // These hold references to entities that have just been destroyed.
    _minionViews.clear();
    // Nothing said in a finished battle belongs to this one.
    _pauseMenu->close();
    _clearBattleShow();

    // The old battle is set aside and destroyed only after the new one stands. In between battle()
    // returns null, and that includes the time the new battle's constructor runs with this screen
    // as its event receiver.
    std::unique_ptr<Battle> previous = std::move(_battle);
    _applyDifficulty(); // the battle gone reads no rules
    // The battle gets pointers to the rules and the knowledge, which belong to this screen and
    // outlive it. That is how what the heroes learn carries over to the next battle.
    _battle = std::make_unique<Battle>(_game->log(), this, &_rules, &_knowledge, level);
    previous.reset();

    // What hangs from the top is placed as this height minus a distance, so it is right for the
    // present window shape only; _followViewHeight() moves it when the height changes.
    const float h = _viewHeight();
    for (unsigned k = 0; k < _damageAnchors.size(); ++k)
        _damageAnchors[k] = Vector3(layout.hitAnchors[k].x, h - layout.hitAnchors[k].belowTop, layout.hitNumberZ);

    _bgEntity = _entities.createEntity(_entities.root(), "bg");
    _sprites.addComponent(_bgEntity)->setSprite(&_bgSprite);
    _bgEntity.setTransform(translation(Vector3(0, h - layout.hallHeight, layout.hallZ)));

    _bossEntity = createCharacter(&_bossSprites[0],
                                  Vector3(layout.bossRight, h - layout.bossFeetBelowTop, layout.bossZ), Vector2(-1, 1),
                                  "Boss");

    // The bars are stored in reverse: the first one placed, at the top distance, is _bossBars[2],
    // and the last, two steps on, is _bossBars[0].
    for (unsigned j = 0; j < 3; ++j)
        _bossBars[2 - j] = createHealthBar(
            Vector3(layout.bossBarX, h - layout.bossBarTopBelowTop - layout.bossBarStep * float(j), 0), 1);

    _showBossElement(Element::Plain);

    const auto& heroes = _battle->heroes();
    // The common scale of the heroes' bars must be complete before the loop below asks
    // _heroFraction() for the first one. With starting HP of 100 and 200 the fractions are 0.5 and
    // 1.
    _maxHeroHp = 0;
    for (const Hero& hero : heroes) _maxHeroHp = std::max(_maxHeroHp, uint32_t(hero.hp));

    for (unsigned i = 0; i < 4; ++i) {
        const Hero& hero = heroes[i];
        const float fi = float(i);
        const float row = layout.rowStep * fi;
        // Each further hero stands one step more to the left, up and back, so hero 2 is two steps
        // from hero 0 in each direction.
        _heroEntities[i] = createCharacter(&_heroSprites[i],
                                           Vector3(layout.heroFirstRight - layout.heroStepLeft * fi,
                                                   h - layout.heroFeetBelowTop + layout.heroStepUp * fi,
                                                   layout.heroZ - layout.heroStepBack * fi),
                                           Vector2(-1, 1), hero.name.c_str());
        createText(hero.name, Vector3(layout.nameX, layout.nameBaseline + row, layout.panelItemZ), Vector4(1, 1, 1, 1));
        // The row comes from targetRowOfHero(), not from i, so that the menu's order is decided in
        // one place.
        _targetMenu->setEntryLabel(targetRowOfHero(i), hero.name);
        _heroBars[i] = createHealthBar(Vector3(layout.heroBarX, layout.heroBarBottom + row, layout.panelItemZ),
                                       _heroFraction(hero.hp));
        // Between the name and the bar, one icon per status, clear until the battle sets it.
        for (unsigned k = 0; k < Status::Count; ++k) {
            EntityRef icon = createSprite(
                &_statusSprite,
                Vector3(layout.statusX + layout.statusStep * float(k), layout.statusBottom + row, layout.panelItemZ),
                "status");
            zeph::SpriteComponent* sprite = _sprites.get(icon);
            sprite->setTileIndex(k);
            sprite->setColor(Vector4(1, 1, 1, 0));
            // Kept by hero and status so that a later change finds its icon. Each hero has three
            // places, so Status::Count must not grow beyond 3 without widening the array.
            _statusEntities[i][k] = icon;
        }
    }
    // The names have replaced the previous labels, so the menu is measured again.
    _targetMenu->layout();
    // The old markers went with the old scene. Both new ones start at the origin, and
    // _placeMarkers() then decides whether they show.
    _targetMarker = createSprite(&_markerSprite, Vector3(0, 0, layout.markerZ), "marker");
    _continueMarker = createSprite(&_markerSprite, Vector3(0, 0, layout.messageTextZ), "marker");
    _placeMarkers();

    _game->soundPlayer()->playMusic(_bossMusic[0]);
    updateMenuStates();
}
