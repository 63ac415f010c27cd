#include "battle_random.h"

BattleRandom::BattleRandom(unsigned seed)
{
    // The C library's seeding: a Lehmer sequence fills the state, then 310 draws are dropped.
    if (seed == 0) seed = 1;
    int32_t word = static_cast<int32_t>(seed);
    _state[0] = static_cast<uint32_t>(word);
    for (unsigned i = 1; i < Degree; ++i) {
        const long hi = word / 127773, lo = word % 127773;
        long next = 16807 * lo - 2836 * hi;
        if (next < 0) next += 2147483647;
        word = static_cast<int32_t>(next);
        _state[i] = static_cast<uint32_t>(word);
    }
    for (unsigned i = 0; i < 10 * Degree; ++i) (*this)();
}

BattleRandom::Scope::Scope(BattleRandom* generator) : _previous(_current) { _current = generator; }

BattleRandom::Scope::~Scope() { _current = _previous; }
