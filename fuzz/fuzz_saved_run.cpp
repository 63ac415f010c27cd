// Bytes as the saved run's file: read by the game's own reader, whose run, when it gives one,
// must be one the campaign can take up and must read back the same once written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "campaign.h"
#include "saved_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string why;
    const std::optional<SavedRun> run = savedRunFromText(std::string(reinterpret_cast<const char*>(data), size), why);
    if (!run) {
        if (why.empty()) std::abort();
        return 0;
    }
    if (run->level < Campaign::LevelStep || run->level % Campaign::LevelStep != 0 || run->level > SavedRun::maxLevel ||
        run->battlesWon != run->level / Campaign::LevelStep - 1)
        std::abort();
    const std::optional<SavedRun> again = savedRunFromText(savedRunText(*run), why);
    if (!again || !(*again == *run)) std::abort();
    return 0;
}
