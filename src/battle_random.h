#pragma once
// Where the random draws of battles and campaigns come from. On a thread without a generator
// of its own that is rand(), so the game and the tests draw exactly as they always have; the
// simulator gives each game its own BattleRandom, so games on several threads still repeat.
#include <cstdint>
#include <cstdlib>

// The sequence the GNU C library's rand() gives after srand(seed) (its additive feedback
// generator), as an object of its own: no lock, no state shared between threads.
class BattleRandom {
public:
    explicit BattleRandom(unsigned seed);

    // 0 to 2^31 - 1, like rand().
    int operator()()
    {
        const uint32_t value = _state[_front] += _state[_rear];
        _front = _front + 1 == Degree ? 0 : _front + 1;
        _rear = _rear + 1 == Degree ? 0 : _rear + 1;
        return static_cast<int>(value >> 1);
    }

    // Makes `generator` the calling thread's source of draws until destroyed, then restores
    // the one before.
    class Scope {
    public:
        explicit Scope(BattleRandom* generator);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        BattleRandom* _previous;
    };

private:
    friend int battleRand();
    static constexpr unsigned Degree = 31;
    static inline thread_local BattleRandom* _current = nullptr;

    uint32_t _state[Degree];
    unsigned _front = 3;
    unsigned _rear = 0;
};

// One draw: from the calling thread's BattleRandom, else from rand().
inline int battleRand()
{
    BattleRandom* generator = BattleRandom::_current;
    return generator ? (*generator)() : std::rand();
}
