#include "campaign.h"

#include "battle.h"
#include "battle_random.h"
#include "zeph/core/assert.h"

Campaign::Campaign(Knowledge* knowledge) : _knowledge(knowledge) { ZEPH_ASSERT(knowledge); }

unsigned Campaign::beginBattle()
{
    for (int i = 0; i < 3; ++i) _knowledge->flags[static_cast<unsigned>(battleRand()) % Knowledge::Count] = 1;
    _level += LevelStep;
    return _level;
}

bool Campaign::continuesAfter(const Battle& battle) { return battle.bossHp() != 0; }
