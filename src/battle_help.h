#pragma once
// What the boss's command menus say about the highlighted entry: what it does and, when the
// battle refuses it now, why. Every text is in one table in battle_help.cpp; the reasons come
// from Battle::refusal, so they name the test that really failed.
#include <string>

class Battle;

// An entry of the command menus by what it stands for: the root menu's row (Attack, Switch,
// Curse, Summon), an element, a curse id (the curse and summon menus) or a hero.
struct HelpEntry {
    enum Menu : unsigned { Root, Element, Curse, Summon, Target };
    Menu menu;
    unsigned id;
};

struct HelpLine {
    std::string text;   // what the entry does
    std::string reason; // why it is disabled; empty when it is not
};

// The help for an entry in the battle as it stands, disabled exactly when its menu entry is.
HelpLine commandHelp(const Battle& battle, HelpEntry entry);
