#pragma once
// Where the battle screen puts things and how its pieces move, in one table.
//
// Units are view units: the view is `viewWidth` wide, y runs upwards from the bottom and the
// view's height follows the window's aspect ratio (360 for 1280 x 720). The scene hangs from
// the top of the view, so its heights are given "below the top"; the bottom panel and the
// menus stand on the bottom edge. Characters are mirrored, so a character's x is its right edge.
#include <array>
#include <cstdint>

struct BattleLayout {
    struct Anchor {
        float x, belowTop;
    };

    float viewWidth = 640;

    // The hall: its picture's top edge on the view's top.
    float hallHeight = 480;
    float hallZ = -0.99f;

    // The boss, mirrored, in the left half.
    float bossRight = 240, bossFeetBelowTop = 240, bossZ = -0.815f;
    // One bar per form, top left, the last form's on top.
    float bossBarX = 10, bossBarTopBelowTop = 22, bossBarStep = 22;

    // The heroes from the fighter rightmost, each one further left, higher and further back.
    float heroFirstRight = viewWidth - 30, heroStepLeft = 50;
    float heroFeetBelowTop = 240, heroStepUp = 14;
    float heroZ = -0.8f, heroStepBack = 0.01f;

    // Where the numbers of a hit on each hero (0 to 3) and on the boss (4) start to rise.
    std::array<Anchor, 5> hitAnchors{{{567, 120}, {517, 120}, {470, 92}, {417, 78}, {120, 70}}};
    // In front of the message box, so the whole rise shows; light, ringed by one art pixel of
    // ink, so it reads over anything.
    float hitNumberZ = 0.96f;
    std::array<float, 4> hitNumberColor{{1.0f, 0.94f, 0.62f, 1.0f}};
    std::array<float, 4> outlineColor{{0.078f, 0.047f, 0.11f, 1.0f}};
    float outlineWidth = 2;
    // A struck character shakes and flickers red for a fifth of a second.
    uint64_t hitStepNs = 33333333;
    unsigned hitSteps = 6;
    float hitShake = 3;
    std::array<float, 4> hitTint{{1.0f, 0.35f, 0.3f, 1.0f}};
    // With reduced screen effects the shake moves half as far and the flash is half as strong.
    float reducedEffects = 0.5f;
    // A spell's burst rises a little over its target and goes, in front of the characters.
    uint64_t spellNs = 400000000;
    float spellRise = 8, spellZ = 0.4f;
    // The acting hero steps towards the boss and back.
    uint64_t heroStepNs = 150000000;
    float heroStep = 16;

    // The bottom panel: one row per hero from the bottom up, with the hero's name, one icon per
    // status and the HP bar, left to right.
    float panelHeight = 120, panelZ = -0.05f;
    float rowStep = 24;
    float nameX = 250, nameBaseline = 22;
    float statusX = 360, statusStep = 16, statusBottom = 18;
    float heroBarX = 410, heroBarBottom = 14;
    float panelItemZ = -0.01f;
    // HP numbers, when shown: inside each bar's right end, in front of both its layers (the
    // boss's stand at 0 and 0.01) and behind the sub-menus.
    float hpNumberInset = 6, hpNumberZ = 0.02f;

    // Frames: the skin's border inside a frame; the gap between the message box and the view's edges.
    float frameInset = 12;
    float screenMargin = 8;
    float messageZ = 0.9f, messageTextZ = 0.95f;
    // The message box starts right of the boss's bars, so a message never hides them. The menus'
    // help line hangs in the same place: the panel has no free row, and no message shows while
    // the menus are open.
    float messageLeft = 218;
    // The boss's element, under its bars.
    float elementBelowTop = 84;
    // The marker over the hero a command would strike, just above its picture; the one that
    // bobs at the foot of a waiting message, inside the box's bottom-right corner.
    float targetMarkerAbove = -2, markerZ = 0.93f;
    float continueMarkerBottom = 6, continueBob = 2;
    uint64_t continueBobNs = 250000000;
    // From the top of a text block to its first pen line.
    uint32_t firstLineOffset = 12;

    // The title's menu, at the left of the picture in the dark of its sky: its top under the
    // name's letters, clear of the boss in the middle and of the prompt at the foot.
    float titleMenuLeft = 16, titleMenuTop = 264;

    // The root menu stands in the bottom-left corner; its sub-menus open to its right.
    float subMenuBottom = 16, subMenuZ = 0.1f, targetMenuZ = 0.2f;

    // Minions stand in two staggered rows between the boss and the heroes, in summoning order
    // from the boss outwards: even places on the front row, odd ones behind it. The front row
    // starts right of the boss's tomb and the back row clears his wings, so no picture covers
    // another (the readability tool checks it pixel by pixel).
    float minionWidth = 48, minionHeight = 56;
    float minionFirstRight = 284, minionStep = 24;
    float minionFrontFeetBelowTop = 220, minionBackFeetBelowTop = 148;
    float minionFrontZ = -0.805f, minionBackZ = -0.81f; // in front of the boss
    float minionNumberDrop = 8;                          // HP number's pen line below the feet
    float minionNumberZ = -0.02f;
    // A hit number over a minion: left of its centre, just under the top of its picture.
    float minionHitLeft = 10, minionHitBelowHead = 6;

    // A hit number rises and goes.
    uint64_t hitRiseNs = 500000000;
    float hitRise = 30;
    // A fall or a revival blinks between two pictures and ends on the new one.
    uint64_t blinkStepNs = 100000000;
    unsigned blinks = 9;
    // A battle ends no sooner than this after the last fall, so the fall can be seen; a new
    // party's card stays this long unless dismissed.
    uint64_t fallHoldNs = 1500000000;
    uint64_t partyCardNs = 2000000000;
    // A message typed out: characters per second for the slow, normal and fast text speeds.
    std::array<unsigned, 3> typedCharsPerSecond{{30, 60, 120}};
    // With auto-advance, a message moves on this long after it shows whole.
    uint64_t autoAdvanceNs = 3000000000;
    // A change of form: the boss walks off to the left, changes and walks back to its new place.
    uint64_t transformationStepNs = 1000000000;
    float transformationAway = -300;
    std::array<float, 2> transformationBack{{300, 280}}; // into the second form, into the third
};

inline constexpr BattleLayout layout{};
