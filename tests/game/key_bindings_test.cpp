// The player's keys: what each action may be bound to, and how they are kept in the settings file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "key_bindings.h"
#include "settings.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

using vorn_test::LogCapture;

// GoogleTest finds this overload by argument-dependent lookup when a comparison of two KeyBindings
// fails, which is why it stands outside the unnamed namespace. The bindings then appear as a list
// of action ids and key names instead of raw bytes.
void PrintTo(const KeyBindings& keys, std::ostream* out)
{
    for (unsigned a = 0; a < keyActionCount; ++a)
        *out << (a ? ", " : "") << keyActionInfo(KeyAction(a)).id << " " << keyName(keys.key(KeyAction(a)));
}

namespace {

// Starts from the default bindings and applies the pairs in order, so an earlier pair may free a
// key for a later one. A refused pair is reported with EXPECT rather than ASSERT, because a fatal
// assertion cannot return from a function that yields a value; the remaining pairs are still
// applied.
KeyBindings with(std::initializer_list<std::pair<KeyAction, SDL_Scancode>> keys)
{
    KeyBindings bindings;
    // Bound one by one, each must be free when its turn comes.
    for (const auto& [action, key] : keys) EXPECT_EQ(bindings.bind(action, key), "") << keyName(key);
    return bindings;
}

} // namespace

TEST(KeyBindings, TheDefaultsAreTheKeysOfOldAndEveryActionHasItsFixedKeysToo)
{
    const KeyBindings keys;
    const struct {
        KeyAction action;
        // The order of this list counts, because the vectors are compared element by element: the
        // key the action is bound to comes first, then its fixed keys.
        std::vector<SDL_Scancode> keys;
    } cases[] = {
        {KeyAction::Up, {SDL_SCANCODE_UP}},
        {KeyAction::Down, {SDL_SCANCODE_DOWN}},
        {KeyAction::Ok, {SDL_SCANCODE_RIGHT, SDL_SCANCODE_RETURN, SDL_SCANCODE_SPACE}},
        {KeyAction::Cancel, {SDL_SCANCODE_LEFT, SDL_SCANCODE_ESCAPE}},
        {KeyAction::Pause, {SDL_SCANCODE_P}},
        {KeyAction::Mute, {SDL_SCANCODE_M}},
        {KeyAction::VolumeDown, {SDL_SCANCODE_MINUS, SDL_SCANCODE_KP_MINUS}},
        {KeyAction::VolumeUp, {SDL_SCANCODE_EQUALS, SDL_SCANCODE_KP_PLUS}},
        {KeyAction::Fullscreen, {SDL_SCANCODE_F11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(keyActionInfo(c.action).id);
        EXPECT_EQ(keys.keysOf(c.action), c.keys);
        // The reverse lookup must agree with the forward one. For Ok, each of Right, Return and
        // Space has to lead back to Ok, so a fixed key acts just like the bound one.
        for (const SDL_Scancode key : c.keys) EXPECT_EQ(keys.actionOf(key), c.action);
    }
    // KeyAction::Count is the answer for a key that belongs to no action. F1 gives it too,
    // although bind() refuses that key, so an unassigned key is not necessarily a free one.
    EXPECT_EQ(keys.actionOf(SDL_SCANCODE_F1), KeyAction::Count);
    EXPECT_EQ(keys.actionOf(SDL_SCANCODE_Z), KeyAction::Count);
}

TEST(KeyBindings, AKeyTakenElsewhereIsRefusedWithWhatTakesIt)
{
    const struct {
        const char* what;
        KeyAction action;
        SDL_Scancode key;
        const char* refusal; // empty: bound
    } cases[] = {
        {"a free key", KeyAction::Ok, SDL_SCANCODE_Z, ""},
        {"the action's own key", KeyAction::Mute, SDL_SCANCODE_M, ""},
        {"keypad Enter is free", KeyAction::Ok, SDL_SCANCODE_KP_ENTER, ""},
        {"another action's key", KeyAction::Up, SDL_SCANCODE_DOWN, "Down is already bound to down"},
        {"a key moved to another action", KeyAction::Up, SDL_SCANCODE_W, "W is already bound to volume up"},
        {"the old key of a moved action is free", KeyAction::Up, SDL_SCANCODE_EQUALS, ""},
        {"a fixed key of another action", KeyAction::Mute, SDL_SCANCODE_RETURN, "Return is kept for ok"},
        {"a fixed key of the same action", KeyAction::Ok, SDL_SCANCODE_SPACE, "Space is kept for ok"},
        {"Escape", KeyAction::Pause, SDL_SCANCODE_ESCAPE, "Escape is kept for cancel"},
        {"the keypad's minus", KeyAction::Down, SDL_SCANCODE_KP_MINUS, "Keypad - is kept for volume down"},
        {"F1", KeyAction::Fullscreen, SDL_SCANCODE_F1, "F1 is kept for skip to a stronger party"},
        {"a modifier", KeyAction::Ok, SDL_SCANCODE_LSHIFT, "Left Shift cannot be bound"},
        {"the last modifier", KeyAction::Ok, SDL_SCANCODE_RGUI, "Right GUI cannot be bound"},
        {"a key without a name", KeyAction::Ok, SDL_SCANCODE_UNKNOWN, "That key cannot be bound"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins with volume up moved from = to W. That one move sets up two cases: W is
        // now taken although no default uses it, and = is free although it was a default.
        KeyBindings keys = with({{KeyAction::VolumeUp, SDL_SCANCODE_W}});
        const KeyBindings before = keys;
        EXPECT_EQ(keys.bind(c.action, c.key), c.refusal);
        // The first character decides the branch: an empty refusal means the key was bound, and a
        // text means bind() must have left the whole object as it was.
        if (*c.refusal) {
            EXPECT_EQ(keys, before) << "a refused key changes nothing";
        } else {
            EXPECT_EQ(keys.key(c.action), c.key);
            EXPECT_EQ(keys.keysOf(c.action).front(), c.key) << "the chosen key replaces the old one";
        }
    }
    // Right was only the default of Ok, so moving Ok to Z leaves it without an action. Return and
    // Space would still answer, as they are fixed keys.
    KeyBindings moved = with({{KeyAction::Ok, SDL_SCANCODE_Z}});
    EXPECT_EQ(moved.actionOf(SDL_SCANCODE_RIGHT), KeyAction::Count) << "the old key does nothing";
    moved.reset();
    EXPECT_EQ(moved, KeyBindings());
}

namespace {

// The logger is made from the capture, so the capture has to be declared first: members are
// initialised in the order of their declaration.
struct KeysFile : ::testing::Test {
    LogCapture capture;
    zeph::Logger log = capture.logger("game");
    // Picks out the captured lines of Warning level and leaves the rest, so a test can count
    // warnings without depending on what else is logged.
    std::vector<std::string> warnings() const
    {
        std::vector<std::string> out;
        for (const std::string& line : capture.lines())
            if (capture.levelOf(line) == zeph::Warning) out.push_back(line);
        return out;
    }
};

} // namespace

TEST_F(KeysFile, AHandEditedBindingThatCannotServeFallsBackToItsDefaultWithOneWarning)
{
    using K = KeyAction;
    const struct {
        const char* what;
        const char* text;
        // An empty pair of braces in this place means the default bindings, the result expected
        // when the file's entry could not be used.
        KeyBindings expected;
        const char* warning; // the part of the one Warning about the keys, or null for none
    } cases[] = {
        {"a file without keys", R"({"volume": 50})", {}, nullptr},
        {"one key", R"({"keys": {"ok": "Z"}})", with({{K::Ok, SDL_SCANCODE_Z}}), nullptr},
        {"names in any case", R"({"keys": {"ok": "z", "mute": "keypad enter"}})",
         with({{K::Ok, SDL_SCANCODE_Z}, {K::Mute, SDL_SCANCODE_KP_ENTER}}), nullptr},
        {"two actions swapped", R"({"keys": {"up": "Down", "down": "Up"}})",
         [] {
             // bind() cannot swap two keys directly, since each is taken by the other action. Up
             // is parked on W first, Down then takes the freed Up key, and Up finally takes Down.
             // The settings text has to reach the same result from both entries at once.
             KeyBindings k = with({{K::Up, SDL_SCANCODE_W}, {K::Down, SDL_SCANCODE_UP}});
             k.bind(K::Up, SDL_SCANCODE_DOWN);
             return k;
         }(),
         nullptr},
        {"unknown actions ignored", R"({"keys": {"jump": "Q", "mute": "N"}})", with({{K::Mute, SDL_SCANCODE_N}}),
         nullptr},
        {"a name of no key", R"({"keys": {"ok": "Banana", "mute": "N"}})", with({{K::Mute, SDL_SCANCODE_N}}),
         "\"keys\" \"ok\" (names no key)."},
        {"an empty name", R"({"keys": {"ok": ""}})", {}, "\"keys\" \"ok\" (names no key)."},
        {"a number", R"({"keys": {"ok": 29}})", {}, "\"keys\" \"ok\" (names no key)."},
        {"a fixed key", R"({"keys": {"mute": "Return"}})", {}, "\"keys\" \"mute\" (Return is kept for ok)."},
        {"F1", R"({"keys": {"pause": "F1"}})", {}, "\"keys\" \"pause\" (F1 is kept for skip to a stronger party)."},
        {"a modifier", R"({"keys": {"up": "Left Ctrl"}})", {}, "\"keys\" \"up\" (Left Ctrl cannot be bound)."},
        {"one key for two actions keeps the first", R"({"keys": {"up": "X", "down": "X"}})",
         with({{K::Up, SDL_SCANCODE_X}}), "\"keys\" \"down\" (X is bound twice)."},
        {"a key another action still has by default",
         R"({"keys": {"mute": "Up"}})",
         {},
         "\"keys\" \"mute\" (Up is bound twice)."},
        {"an earlier action given a later one's default",
         R"({"keys": {"up": "Down"}})",
         {},
         "\"keys\" \"up\" (Down is bound twice)."},
        {"a fall back that clashes in turn", R"({"keys": {"up": "Q", "down": "Q", "mute": "Down"}})",
         with({{K::Up, SDL_SCANCODE_Q}}),
         "\"keys\" \"down\" (Q is bound twice), \"keys\" \"mute\" (Down is bound twice)."},
        {"not an object", R"({"keys": ["Up"]})", {}, "\"keys\" (not an object of action names and key names)."},
        {"with the file's other mistakes",
         R"({"volume": 500, "keys": {"ok": "Banana"}})",
         {},
         "\"volume\" (not a whole number from 0 to 100), \"keys\" \"ok\" (names no key)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The capture is shared by all the cases, so it is emptied here and the count below covers
        // this case alone.
        capture.clear();
        EXPECT_EQ(settingsFromText(c.text, "settings.json", log).keys, c.expected);
        const auto lines = warnings();
        // This has to be fatal, because the first line is read right after it when a warning is
        // expected.
        ASSERT_EQ(lines.size(), c.warning ? 1u : 0u) << ::testing::PrintToString(lines);
        if (c.warning) {
            const std::string& line = lines[0];
            // Only the end of the line is compared, so the wording before the list of mistakes is
            // left open. The line must be at least as long as the expected part, because substr()
            // throws when its start lies past the end.
            EXPECT_EQ(line.substr(line.size() - std::string(c.warning).size()), c.warning) << line;
        }
    }
}

TEST_F(KeysFile, BoundKeysAreSavedByNameAndReadBack)
{
    vorn_test::TempDir dir;
    const auto file = dir.path() / "settings.json";
    Settings settings;
    settings.keys = with({{KeyAction::Ok, SDL_SCANCODE_Z}, {KeyAction::VolumeDown, SDL_SCANCODE_KP_ENTER}});
    SettingsFile saved(file, log);
    ASSERT_TRUE(saved.save(settings));
    // A second SettingsFile on the same path does the reading, so the settings have to come back
    // from the disk and not from the object that saved them.
    EXPECT_EQ(SettingsFile(file, log).load(), settings);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Actions that still have their default are written as well, as up, volume_up and fullscreen
    // show. The search includes the spaces round the colon, so it also depends on how the writer
    // lays out its JSON.
    for (const char* part : {"\"ok\" : \"Z\"", "\"volume_down\" : \"Keypad Enter\"", "\"up\" : \"Up\"",
                             "\"volume_up\" : \"=\"", "\"fullscreen\" : \"F11\""})
        EXPECT_NE(text.str().find(part), std::string::npos) << text.str();
    EXPECT_TRUE(warnings().empty());
}
