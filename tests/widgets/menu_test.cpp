#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "font.h"
#include "glyph_entry.h"
#include "menu.h"
#include "support/assertion_text.h"
#include "zeph/ec/sprite.h"
#include "zeph/sys_sdl2/input_manager.h"
#include "zeph/sys_sdl2/sys_module.h"

namespace {

// A keyboard whose keys the test holds down by hand.
class FakeKeyboard : public zeph::SysModule {
public:
    FakeKeyboard() : SysModule(nullptr, 0) {}
    bool getKeyState(unsigned scancode) override { return down.count(scancode) != 0; }
    std::set<unsigned> down;
};

enum Key : unsigned { KeyDown = 1, KeyUp, KeyOk, KeyCancel };

// Advances of 10 per character, line height 20; the font has no picture.
Json::Value measuringFont()
{
    Json::Value doc;
    doc["height"] = 20;
    for (int code : {'>', 'A', 'B', 'C'}) doc["chars"].append(glyphEntry({code, 0, 0, 8, 10, 0, 0, 10}));
    return doc;
}

class MenuTest : public ::testing::Test {
protected:
    MenuTest()
    {
        inputs.mapScanCode(block.down, KeyDown);
        inputs.mapScanCode(block.up, KeyUp);
        inputs.mapScanCode(block.ok, KeyOk);
        inputs.mapScanCode(block.cancel, KeyCancel);
    }

    // One frame with exactly these keys down, then the menu reads the inputs.
    void frame(Menu& menu, std::set<unsigned> keys)
    {
        keyboard.down = std::move(keys);
        inputs.update();
        menu.processInput();
    }
    // A press and a release, so the next press counts again.
    void press(Menu& menu, unsigned key)
    {
        frame(menu, {key});
        frame(menu, {});
    }

    // Entries "A", "B", "C", ... with the states of `states` (E, D or H); each action
    // records its label.
    std::unique_ptr<Menu> makeMenu(const std::string& states, Menu::Action cancel = {})
    {
        auto menu = std::make_unique<Menu>(&skin, &font, &block, std::move(cancel), zeph::Vector2(0, 0));
        for (size_t i = 0; i < states.size(); ++i) {
            const EntryState state = states[i] == 'E' ? Enabled : states[i] == 'D' ? Disabled : Hidden;
            const std::string label(1, char('A' + i));
            menu->addEntry(label, state, [this, label] { log.push_back(label); });
        }
        return menu;
    }

    FakeKeyboard keyboard;
    zeph::InputManager inputs{&keyboard};
    MenuInputs block{inputs.addInput("down"), inputs.addInput("up"), inputs.addInput("ok"),
                     inputs.addInput("cancel")};
    Font font{measuringFont(), nullptr};
    zeph::Sprite skin;
    std::vector<std::string> log;
};

TEST_F(MenuTest, SelectionMovesWrapAndSkip)
{
    struct Case {
        const char* states;
        const char* keys; // d = down, u = up
        unsigned expected;
        bool disabledSelectable = false;
    };
    const Case cases[] = {
        {"EEE", "dd", 2}, {"EEE", "ddd", 0}, {"EEE", "u", 2},  {"EEE", "uu", 1},
        {"EDE", "d", 2},  {"EDE", "dd", 0},  {"EDE", "u", 2},  {"EHE", "d", 2},
        {"EDD", "d", 0},  {"EDD", "u", 0},   {"DEE", "", 0},   {"DEE", "d", 1},
        {"DED", "du", 1}, {"DDD", "du", 0},  {"E", "du", 0},   {"", "du", 0},
        // The cursor may rest on disabled entries, never on hidden ones, even with none enabled.
        {"EDE", "d", 1, true}, {"EDE", "u", 2, true}, {"EHD", "d", 2, true}, {"DDD", "dd", 2, true},
        {"EHH", "du", 0, true},
    };
    for (const Case& c : cases) {
        auto menu = makeMenu(c.states);
        menu->setDisabledSelectable(c.disabledSelectable);
        for (const char* k = c.keys; *k; ++k) press(*menu, *k == 'd' ? KeyDown : KeyUp);
        EXPECT_EQ(menu->selected(), c.expected) << c.states << " after \"" << c.keys << "\"";
    }
}

TEST_F(MenuTest, DisablingAndEnablingKeepCountAndSelection)
{
    auto menu = makeMenu("EEE");
    press(*menu, KeyDown);
    menu->disableEntry(1); // the selected one: moves on
    EXPECT_EQ(menu->selected(), 2u);
    menu->disableEntry(2); // wraps to the first
    EXPECT_EQ(menu->selected(), 0u);
    menu->disableEntry(2); // already disabled: nothing counted twice
    EXPECT_EQ(menu->enabledCount(), 1u);
    menu->disableEntry(0); // the last enabled one: the selection stays on it
    EXPECT_EQ(menu->selected(), 0u);
    EXPECT_EQ(menu->enabledCount(), 0u);
    press(*menu, KeyOk);
    EXPECT_TRUE(log.empty());

    menu->enableEntry(2); // none was enabled: selects it
    EXPECT_EQ(menu->selected(), 2u);
    menu->setEntryEnabled(1, true);
    menu->enableEntry(1);
    EXPECT_EQ(menu->selected(), 2u);
    EXPECT_EQ(menu->enabledCount(), 2u);
    press(*menu, KeyOk);
    EXPECT_EQ(log, std::vector<std::string>{"C"});

    auto hidden = makeMenu("EH");
    hidden->disableEntry(1);
    EXPECT_EQ(hidden->entries()[1].state, Disabled);
    EXPECT_EQ(hidden->enabledCount(), 1u);
}

TEST_F(MenuTest, WithDisabledEntriesSelectableOkOnOneIsRefusedAndDisablingStillMovesToAnEnabledOne)
{
    auto menu = makeMenu("EDEE");
    menu->setDisabledSelectable(true);
    std::vector<MenuCue> cues;
    menu->setCue([&cues](MenuCue cue) { cues.push_back(cue); });
    press(*menu, KeyDown);
    ASSERT_EQ(menu->selected(), 1u);
    press(*menu, KeyOk);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(cues, (std::vector<MenuCue>{MenuCue::Move, MenuCue::Refuse}));

    press(*menu, KeyDown);
    menu->disableEntry(2); // the selected one: on to the next enabled one, past nothing disabled
    EXPECT_EQ(menu->selected(), 3u);
    menu->disableEntry(3);
    EXPECT_EQ(menu->selected(), 0u);
}

TEST_F(MenuTest, OnlyTheFirstInputThatAppliesIsHandled)
{
    int cancels = 0;
    auto menu = makeMenu("EDE", [&] { ++cancels; });

    frame(*menu, {KeyOk, KeyCancel});
    EXPECT_EQ(log, std::vector<std::string>{"A"});
    EXPECT_EQ(cancels, 0);
    frame(*menu, {KeyOk, KeyCancel}); // still held: neither is just pressed
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(cancels, 0);
    frame(*menu, {});

    frame(*menu, {KeyDown, KeyOk}); // the move wins
    frame(*menu, {});
    EXPECT_EQ(menu->selected(), 2u);
    EXPECT_EQ(log.size(), 1u);

    press(*menu, KeyCancel);
    EXPECT_EQ(cancels, 1);

    menu->disableEntry(2);
    menu->disableEntry(0);
    frame(*menu, {KeyOk, KeyCancel}); // ok on a disabled entry does nothing, and hides cancel
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(cancels, 1);

    // Empty actions are skipped: nothing runs, and the menu goes on answering its keys.
    auto noCancel = makeMenu("E");
    press(*noCancel, KeyCancel);
    EXPECT_EQ(log.size(), 1u);
    press(*noCancel, KeyOk);
    EXPECT_EQ(log, (std::vector<std::string>{log.front(), "A"}));
    auto noAction = std::make_unique<Menu>(&skin, &font, &block, Menu::Action{}, zeph::Vector2(0, 0));
    noAction->addEntry("A", Enabled, {});
    noAction->addEntry("B", Enabled, [this] { log.push_back("B"); });
    press(*noAction, KeyOk);
    EXPECT_EQ(log.size(), 2u);
    press(*noAction, KeyDown);
    press(*noAction, KeyOk);
    EXPECT_EQ(log.back(), "B");
}

TEST_F(MenuTest, AnActionMayGrowItsOwnMenu)
{
    auto menu = makeMenu("");
    Menu* self = menu.get();
    int runs = 0;
    menu->addEntry("A", Enabled, [self, &runs] {
        for (int i = 0; i < 64; ++i) self->addEntry("B", Enabled, {});
        ++runs;
    });
    press(*menu, KeyOk);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(menu->entries().size(), 65u);
}

TEST_F(MenuTest, LayoutCountsEveryEntry)
{
    auto empty = makeMenu("");
    empty->layout();
    EXPECT_EQ(empty->width(), 36u);
    EXPECT_EQ(empty->height(), 24u);
    press(*empty, KeyOk);
    press(*empty, KeyDown);

    auto menu = makeMenu("EDH");
    menu->setEntryLabel(2, "ABC"); // the widest label is a hidden one
    menu->layout();
    EXPECT_EQ(menu->width(), 36u + 30u);
    EXPECT_EQ(menu->height(), 3u * 20u + 24u);

    EXPECT_FALSE(menu->isVisible());
    menu->setPosition(zeph::Vector3(5, 6, 0.5f));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->frame().position, zeph::Vector3(5, 6, 0.5f));
}

TEST_F(MenuTest, AssertsOnBadSpriteAndIndex)
{
    EXPECT_NE(vorn_test::assertionText([&] { Menu(nullptr, &font, &block, {}, zeph::Vector2(0, 0)); }).find("'bg'"),
              std::string::npos);
    auto menu = makeMenu("EE");
    EXPECT_NE(vorn_test::assertionText([&] { menu->enableEntry(2); }).find("'i < _entries.size()'"), std::string::npos);
    EXPECT_NE(vorn_test::assertionText([&] { menu->disableEntry(2); }).find("'i < _entries.size()'"), std::string::npos);
}

} // namespace
