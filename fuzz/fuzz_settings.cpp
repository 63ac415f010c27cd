// Bytes as the player's settings file: read by the game's own reader, whose result must
// always be settings the game can apply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zeph::Logger quiet("game", nullptr, zeph::Fatal);
    const Settings s = settingsFromText(std::string(reinterpret_cast<const char*>(data), size), "fuzz", quiet);
    if (s.volume < 0 || s.volume > 100) std::abort();
    return 0;
}
