/*
 * Steps the run's level and teaches the heroes before each battle, through a Knowledge it borrows
 * and does not own.
 */
#include "campaign.h"

#include "battle.h"
#include "battle_random.h"
#include "zeph/core/assert.h"

Campaign::Campaign(Knowledge* knowledge) : _knowledge(knowledge) { ZEPH_ASSERT(knowledge); }

void Campaign::resumeAt(unsigned level)
{
    ZEPH_ASSERT(level >= LevelStep && level % LevelStep == 0);
    // One step below, so that beginBattle() lands on it: 60 is stored as 40 and comes back as 60.
    _level = level - LevelStep;
    _resuming = true;
}

unsigned Campaign::beginBattle()
{
    if (!_resuming)
        for (int i = 0; i < 3; ++i) _knowledge->flags[static_cast<unsigned>(battleRand()) % Knowledge::Count] = 1;
    _resuming = false;
    _level += LevelStep;
    return _level;
}

bool Campaign::continuesAfter(const Battle& battle) { return battle.bossHp() != 0; }
