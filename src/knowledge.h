#pragma once
// The heroes' strategy flags: kept across battles, they only ever gain flags.
#include <array>

struct Knowledge {
    static constexpr unsigned Count = 13;
    std::array<unsigned, Count> flags{};

    bool has(unsigned flag) const { return flag < Count && flags[flag] != 0; }
    unsigned known() const
    {
        unsigned n = 0;
        for (unsigned f : flags) n += f != 0;
        return n;
    }
};
